// Tilt alarms in the window on the simulated line: a limit set through the
// alarm dialog, a sensor tilted past it and back while every sensor is
// polled, the table's marks, the log's lines and the acknowledgement; the
// dialog in the units the window shows, and removing an alarm.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "alarm_dialog.h"
#include "line_test_support.h"

using linesim::sfRT40;
using linesim::sfZLT;

namespace {

class AlarmE2ETest : public TLineWindowTest {
protected:
    // Set before a test opens its window, because the tests type and expect decimal commas. The
    // destructor puts the process-wide default back for the tests that follow.
    AlarmE2ETest() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~AlarmE2ETest() override { QLocale::setDefault(QLocale::c()); }

    // Runs aOpen, which should bring up the alarm dialog, and answers it with
    // aAnswer; a dialog aAnswer leaves open is cancelled. The dialog's title.
    QString AnswerAlarmDialog(const std::function<void()>& aOpen, const std::function<void(QDialog&)>& aAnswer) {
        QString title;
        // Ends with this call: a dialog that never came leaves nothing behind.
        QTimer answer;
        // The timer has to be started before aOpen, which does not return while the modal dialog
        // is open. The dialog's own event loop then fires it, and the answer runs inside that
        // loop.
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // The cast gives null when no modal widget is up or it is of another type. aAnswer is
            // then not called and the returned title stays empty, so a caller that compares the
            // title notices.
            auto* dialog = dynamic_cast<TAlarmDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            title = dialog->windowTitle();
            aAnswer(*dialog);
            // Closing a dialog that is still open ends its event loop. Otherwise aOpen, and the
            // test with it, would hang.
            if (dialog->isVisible()) dialog->reject();
        });
        answer.start(0);
        aOpen();
        return title;
    }

    template <class T>
    static T* In(QDialog& aDialog, const char* aName) {
        // gtest's ASSERT macros need a void function, so a missing control is reported with EXPECT
        // and null is still returned to the caller.
        T* child = aDialog.findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(child, nullptr) << aName;
        return child;
    }

    QTableWidgetItem* Cell(int aRow, int aColumn) const {
        return Control<QTableWidget>("sgSensors")->item(aRow, aColumn);
    }

    // Looks for the line anywhere in the log, not at its end, because polling goes on and keeps
    // adding lines after it.
    bool AwaitLogLine(const QString& aLine) {
        return QTest::qWaitFor([&] { return LogLines().contains(aLine); }, kAwaitMs);
    }
};

}  // namespace

TEST_F(AlarmE2ETest, ATiltPastTheLimitMarksTheRowUntilItIsBackAndAcknowledged) {
    StartLine({{sfRT40, 3}, {sfZLT, 12}});
    // Constant readings give the test known numbers: 0.5 and -1.25 later reappear as the reference
    // taken from the current position.
    fLine->Freeze(SimSensor(sfRT40, 3), {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.0, .fTempY = 22.0});
    fLine->Freeze(SimSensor(sfZLT, 12), {.fAngleX = 2.5, .fAngleY = -0.75, .fTempX = 19.0});
    OpenWindowOnLine();
    AddFoundOnLine(3, deRT40);
    AddFoundOnLine(12, deZLT);
    auto* table = Control<QTableWidget>("sgSensors");
    auto* acknowledge = Control<QPushButton>("btnAcknowledgeAlarms");
    EXPECT_FALSE(Control<QPushButton>("btnAlarms")->isEnabled()) << "no row chosen yet";

    // Every sensor polled: readings first, for "the current position".
    Control<QCheckBox>("cbRequestAll")->setChecked(true);
    // A 10 ms interval makes the polling cycles follow each other quickly, so that the waits below
    // are short.
    fForm->tmGetData->setInterval(10);
    fForm->tmGetData->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(1, 2)->text() == QStringLiteral("2,5"); }, kAwaitMs));

    // A double click on a row opens its sensor's dialog.
    const QRect second = table->visualItemRect(Cell(1, 1));
    // Mouse events go to the viewport because visualItemRect gives viewport coordinates. The empty
    // answer leaves the dialog open and the helper cancels it, so no alarm is set for this sensor.
    const QString title = AnswerAlarmDialog(
        [&] {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
        },
        [](QDialog&) {});
    EXPECT_EQ(title, "Тревоги датчика #12 [" + kZLTName + "]");

    // The first sensor: a refused limit is told and the dialog stays; then
    // a limit of 1° on X around the position it is at.
    table->selectRow(0);
    // The first Set, with a limit of -1, must leave the dialog open, or the remaining steps would
    // have no dialog to work on. The second, with 1, must close it. A failed ASSERT in here leaves
    // only the lambda, and the helper then cancels the dialog.
    AnswerAlarmDialog([&] { Control<QPushButton>("btnAlarms")->click(); },
                      [&](QDialog& aDialog) {
                          In<QLineEdit>(aDialog, "teAlarmLimitX")->setText(QStringLiteral("-1"));
                          In<QPushButton>(aDialog, "btnAlarmSet")->click();
                          EXPECT_TRUE(aDialog.isVisible());
                          ASSERT_EQ(fBoxes->Shown.size(), 1u);
                          EXPECT_EQ(fBoxes->Shown[0].Text,
                                    "Для датчика #3 [" + kRT40Name +
                                        "] предел по оси X должен быть неотрицательным числом (пусто: без предела).");
                          In<QLineEdit>(aDialog, "teAlarmLimitX")->setText(QStringLiteral("1"));
                          In<QPushButton>(aDialog, "btnAlarmTakeReference")->click();
                          EXPECT_EQ(In<QLineEdit>(aDialog, "teAlarmReferenceX")->text(), QStringLiteral("0,5"));
                          EXPECT_EQ(In<QLineEdit>(aDialog, "teAlarmReferenceY")->text(), QStringLiteral("-1,25"));
                          In<QPushButton>(aDialog, "btnAlarmSet")->click();
                          EXPECT_FALSE(aDialog.isVisible());
                      });
    const TTiltAlarmSetting* setting = fForm->Alarms().Setting({kRT40Name.toStdString(), 3});
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->fX.fLimit, 1.0);
    EXPECT_EQ(setting->fX.fReference, 0.5);
    // Taking the reference filled in both axes, but only X was given a limit. Y has none, so the
    // alarm lines and marks below name X alone.
    EXPECT_FALSE(setting->fY.fLimit);
    EXPECT_EQ(QSettings(SettingsFile(), QSettings::IniFormat).value("Alarms/1/LimitX").toString(), QStringLiteral("1"))
        << "stored when set";

    // Past the limit: the raise line right after the reading's own lines.
    fLine->SetValues(SimSensor(sfRT40, 3), {.fAngleX = 2.0});
    // The reading is 2.0 - 0.5 = 1.5 from the reference, more than the limit of 1.
    const QString raised =
        "Тревога: датчик #3 [" + kRT40Name + "], ось X — угол 2,00 вышел за предел 1,00 от эталона 0,50.";
    ASSERT_TRUE(AwaitLogLine(raised));
    // A copy of the log, so the index found below stays right while further polls add lines.
    QStringList lines = LogLines();
    const auto at = lines.indexOf(raised);
    // The two entries just before the raise line must be the same sensor's angles and
    // temperatures, which ties the alarm to the reading that caused it.
    EXPECT_EQ(lines.mid(at - 2, 2),
              QStringList({"Датчик " + kRT40Name + " #3. Углы (X/Y): 2,00 / -1,25",
                           QStringLiteral("Успешно считано у датчика #3 значения температур (X/Y): 21,00/22,00.")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(0, 2)->text() == QStringLiteral("2"); }, kAwaitMs));
    EXPECT_EQ(Cell(0, 0)->toolTip(), QStringLiteral("Тревога: X"));
    EXPECT_FALSE(Cell(0, 0)->icon().isNull());
    EXPECT_TRUE(Cell(0, 2)->font().bold());
    // Kept to compare with the mark left once the alarm is over, which must have another colour
    // but still some background.
    const QColor alarmColour = Cell(0, 3)->background().color();
    EXPECT_EQ(Cell(1, 0)->toolTip(), QString()) << "the other sensor is not watched";
    EXPECT_EQ(Cell(1, 3)->background().style(), Qt::NoBrush);
    EXPECT_FALSE(acknowledge->isEnabled()) << "nothing is over yet";

    // Back inside: cleared, but the row keeps a weaker mark until acknowledged.
    fLine->SetValues(SimSensor(sfRT40, 3), {.fAngleX = 0.75});
    // At 0.75 the distance is 0.25, back within the limit of 1.
    ASSERT_TRUE(AwaitLogLine("Тревога снята: датчик #3 [" + kRT40Name +
                             "], ось X — угол 0,75 вернулся в предел 1,00 от эталона 0,50."));
    // Polling ends here, and the line is waited for, before the table is read. A later reading
    // would otherwise add lines after the acknowledgement, which is expected to be the last one in
    // the log.
    Control<QCheckBox>("cbRequestAll")->setChecked(false);
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(Cell(0, 0)->toolTip(), QStringLiteral("Было: X"));
    EXPECT_FALSE(Cell(0, 0)->icon().isNull());
    EXPECT_FALSE(Cell(0, 2)->font().bold());
    EXPECT_NE(Cell(0, 3)->background().color(), alarmColour);
    EXPECT_NE(Cell(0, 3)->background().style(), Qt::NoBrush);
    // The button was disabled while the tilt was still past the limit. It becomes available once
    // the alarm has cleared but its mark remains.
    ASSERT_TRUE(acknowledge->isEnabled());

    acknowledge->click();
    EXPECT_EQ(LogLines().constLast(), QStringLiteral("Тревоги квитированы."));
    EXPECT_EQ(Cell(0, 0)->toolTip(), QString());
    EXPECT_TRUE(Cell(0, 0)->icon().isNull());
    EXPECT_EQ(Cell(0, 3)->background().style(), Qt::NoBrush);
    EXPECT_FALSE(acknowledge->isEnabled());
    // The only box is still the one for the refused limit: raising, clearing and acknowledging an
    // alarm show none.
    EXPECT_EQ(fBoxes->Shown.size(), 1u);
}

TEST_F(AlarmE2ETest, TheDialogTakesTheUnitsShownAndRemovingTheAlarmStopsTheWatch) {
    StartLine({{sfRT40, 3}});
    OpenWindowOnLine();
    AddFoundOnLine(3, deRT40);
    Control<QTableWidget>("sgSensors")->selectRow(0);
    const auto openDialog = [&] { Control<QPushButton>("btnAlarms")->click(); };
    // Settings are looked up by the family's name together with the address, the same pair the
    // first test uses.
    const TAlarmSensor sensor{kRT40Name.toStdString(), 3};

    // In seconds of arc, kept in degrees.
    Control<QRadioButton>("rgUnitsSeconds")->setChecked(true);
    AnswerAlarmDialog(openDialog, [&](QDialog& aDialog) {
        EXPECT_FALSE(In<QPushButton>(aDialog, "btnAlarmTakeReference")->isEnabled()) << "nothing read yet";
        EXPECT_FALSE(In<QPushButton>(aDialog, "btnAlarmRemove")->isEnabled()) << "not watched yet";
        // Typed in seconds and divided by 3600: 1800 is 0.5 degrees, -36 is -0.01 and 360 is 0.1.
        In<QLineEdit>(aDialog, "teAlarmLimitY")->setText(QStringLiteral("1800"));
        In<QLineEdit>(aDialog, "teAlarmReferenceY")->setText(QStringLiteral("-36"));
        In<QLineEdit>(aDialog, "teAlarmHysteresisY")->setText(QStringLiteral("360"));
        In<QPushButton>(aDialog, "btnAlarmSet")->click();
    });
    const TTiltAlarmSetting* setting = fForm->Alarms().Setting(sensor);
    ASSERT_NE(setting, nullptr);
    EXPECT_FALSE(setting->fX.fLimit);
    // These are exact comparisons of doubles. Dividing by 3600 gives the very values of the
    // literals, while multiplying by a rounded 1/3600 could miss them by the last bit.
    EXPECT_EQ(setting->fY.fLimit, 0.5);
    EXPECT_EQ(setting->fY.fReference, -0.01);
    EXPECT_EQ(setting->fY.fHysteresis, 0.1);

    // Shown in degrees once the window shows degrees; removed.
    Control<QRadioButton>("rgUnitsDegrees")->setChecked(true);
    AnswerAlarmDialog(openDialog, [&](QDialog& aDialog) {
        // X was never given a limit, so its field comes back empty and not as 0, which would be a
        // limit of its own.
        EXPECT_EQ(In<QLineEdit>(aDialog, "teAlarmLimitX")->text(), QString());
        EXPECT_EQ(In<QLineEdit>(aDialog, "teAlarmLimitY")->text(), QStringLiteral("0,5"));
        EXPECT_EQ(In<QLineEdit>(aDialog, "teAlarmReferenceY")->text(), QStringLiteral("-0,01"));
        EXPECT_EQ(In<QLineEdit>(aDialog, "teAlarmHysteresisY")->text(), QStringLiteral("0,1"));
        In<QPushButton>(aDialog, "btnAlarmRemove")->click();
    });
    // Removal has to reach both places: the alarm list in memory and the settings file, where no
    // Alarms group may remain.
    EXPECT_EQ(fForm->Alarms().Setting(sensor), nullptr);
    EXPECT_FALSE(QSettings(SettingsFile(), QSettings::IniFormat).childGroups().contains("Alarms"));
    EXPECT_TRUE(fBoxes->Shown.empty());
}
