// Polling every found sensor from the window: a round of cycles in list
// order, the table of readings, and a silent sensor that the others outlast.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "line_test_support.h"

using linesim::fkSilent;
using linesim::scGetAngleX;
using linesim::scGetTemperature;
using linesim::sfRT40;
using linesim::sfZLT;

namespace {

class PollAllE2ETest : public TLineWindowTest {
protected:
    // The table and the log are expected with decimal commas, so the Russian locale is set before
    // the window is created.
    PollAllE2ETest() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~PollAllE2ETest() override { QLocale::setDefault(QLocale::c()); }

    // A cell that was never filled has no item and is given as an empty text, so the list has one
    // entry per column. An empty failure count then reads as 0 through toInt().
    QStringList Row(int aRow) const {
        auto* table = Control<QTableWidget>("sgSensors");
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(aRow, column) != nullptr ? table->item(aRow, column)->text() : QString());
        return cells;
    }
};

}  // namespace

TEST_F(PollAllE2ETest, EverySensorIsPolledInTurnAndASilentOneCountsItsFailures) {
    StartLine({{sfRT40, 3}, {sfZLT, 12}, {sfRT40, 5}});
    fLine->Freeze(SimSensor(sfRT40, 3), {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.125, .fTempY = 23.5});
    fLine->Freeze(SimSensor(sfZLT, 12), {.fAngleX = 2.5, .fAngleY = -0.75, .fTempX = 19.0});
    // The fault names no command, and the test expects no reading at all from this sensor.
    fLine->AddFault(SimSensor(sfRT40, 5), {.fKind = fkSilent});
    OpenWindowOnLine();
    AddFoundOnLine(3, deRT40);
    AddFoundOnLine(12, deZLT);
    AddFoundOnLine(5, deRT40);
    Control<QListWidget>("lbDevices")->setCurrentRow(1);
    // Ticked first so that cbRequestAll has something to switch off.
    Control<QCheckBox>("cbRequest")->setChecked(true);

    // The two modes exclude each other.
    Control<QCheckBox>("cbRequestAll")->setChecked(true);
    EXPECT_FALSE(Control<QCheckBox>("cbRequest")->isChecked());
    EXPECT_FALSE(Action("acSetAddress")->isEnabled()) << "polling keeps the sensor commands off";
    // With the group unchecked the button would be disabled anyway; ticking it leaves polling as
    // the reason.
    Control<QGroupBox>("gbSensorSettings")->setChecked(true);
    EXPECT_FALSE(Control<QPushButton>("btnSetFilter")->isEnabled());

    fForm->tmGetData->setInterval(10);
    fForm->tmGetData->start();
    auto* table = Control<QTableWidget>("sgSensors");
    ASSERT_EQ(table->rowCount(), 3);
    // Column 7 counts failures. The silent sensor is last in the list, so by its third failure the
    // other two have had their turns; the check for 3 temperature requests to #12 rests on this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row(2).value(7).toInt() >= 3; }, kAwaitMs));
    Control<QCheckBox>("cbRequestAll")->setChecked(false);
    ASSERT_TRUE(AwaitLine());

    // 21.125 lies exactly between two hundredths, and the table is expected to show 21,12.
    EXPECT_EQ(Row(0).mid(0, 6), QStringList({"3", kRT40Name, "0,5", "-1,25", "21,12", "23,5"}));
    EXPECT_EQ(Row(1).mid(0, 6), QStringList({"12", kZLTName, "2,5", "-0,75", "19", "19"}));
    EXPECT_EQ(Row(2).mid(0, 7), QStringList({"5", kRT40Name, "", "", "", "", ""})) << "never read";
    for (int row : {0, 1}) {
        EXPECT_FALSE(Row(row).value(6).isEmpty()) << "the time of its last reading";
        EXPECT_EQ(Row(row).value(7), QStringLiteral("0"));
    }

    // Each sensor's cycle logs as one of the selected sensor does, in list
    // order; the fields show the selected sensor's readings.
    const QStringList lines = LogLines();
    const QString rt40 = "Датчик " + kRT40Name + " #3. Углы (X/Y): 0,50 / -1,25";
    const QString zlt = "Датчик " + kZLTName + " #12. Углы (X/Y): 2,50 / -0,75";
    const QString silentX = "Датчик " + kRT40Name + " #5. Ошибка определения угла по оси X. " +
                            QString::fromUtf8(CommandResultText[crNoAnswer]);
    const int first = static_cast<int>(lines.indexOf(rt40));
    ASSERT_GE(first, 0);
    // A sensor that answers logs two lines per cycle. Counted from the first angle line of #3, its
    // temperatures are at 1, the angles of #12 at 2, its temperatures at 3 and the X error of #5
    // at 4. value() gives an empty text if the log is shorter, so the check fails without reading
    // past the end.
    EXPECT_EQ(lines.mid(first, 5).value(2), zlt);
    EXPECT_EQ(lines.mid(first, 5).value(4), silentX);
    // Row 1, the ZLT, is the selected one, so the field holds its 2.5 although the other sensors
    // were polled too.
    EXPECT_EQ(Control<QLineEdit>("teAngleX")->text(), QStringLiteral("2,5"));
    EXPECT_GE(fLine->RequestCount({.fAddress = 12, .fCommand = scGetTemperature}), 3u);
    EXPECT_TRUE(fBoxes->Shown.empty());
}

TEST_F(PollAllE2ETest, RecordingKeepsARowOfEveryCycleInListOrderThroughTheRealDrivers) {
    StartLine({{sfRT40, 3}, {sfZLT, 12}, {sfRT40, 5}});
    fLine->Freeze(SimSensor(sfRT40, 3), {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.125, .fTempY = 23.5});
    fLine->Freeze(SimSensor(sfZLT, 12), {.fAngleX = 2.5, .fAngleY = -0.75, .fTempX = 19.0});
    fLine->AddFault(SimSensor(sfRT40, 5), {.fKind = fkSilent});
    OpenWindowOnLine();
    AddFoundOnLine(3, deRT40);
    AddFoundOnLine(12, deZLT);
    AddFoundOnLine(5, deRT40);
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("линия.csv"));
    // The file name is queued before the click, which is when the window asks for it. click() also
    // emits clicked(), which setChecked() does not; the box staying ticked shows that recording
    // began.
    fBoxes->FileNames = {file};
    Control<QCheckBox>("cbRecord")->click();
    ASSERT_TRUE(Control<QCheckBox>("cbRecord")->isChecked());
    Control<QCheckBox>("cbRequestAll")->setChecked(true);
    fForm->tmGetData->setInterval(10);
    fForm->tmGetData->start();
    // Two failures of the last sensor mean two full rounds, hence the 6 rows required below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row(2).value(7).toInt() >= 2; }, kAwaitMs));
    Control<QCheckBox>("cbRequestAll")->setChecked(false);
    ASSERT_TRUE(AwaitLine());

    QFile recorded(file);
    // cbRecord is still ticked, so the rows must have reached the file without recording being
    // switched off.
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QString text =
        QString::fromUtf8(recorded.readAll())
            .replace(QRegularExpression(QStringLiteral(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})")),
                     QStringLiteral("TIME"));
    QStringList rows = text.split(u'\n');
    // Splitting a text that ends in a newline leaves an empty last piece. Anything else there
    // would be a row without its line end.
    ASSERT_EQ(rows.takeLast(), QString()) << "every row ends its line";
    ASSERT_EQ(rows.takeFirst(), QStringLiteral("time,address,driver,x,y,units,temp1,temp2,result"));
    // The file keeps decimal points under the Russian locale, where a comma would split a number
    // into two columns. The silent sensor still gets a row: readings empty, units kept, the error
    // as its result.
    const QStringList round = {"TIME,3," + kRT40Name + ",0.5,-1.25,deg,21.12,23.5,ОК.",
                               "TIME,12," + kZLTName + ",2.5,-0.75,deg,19,19,ОК.",
                               "TIME,5," + kRT40Name + ",,,deg,,," + QString::fromUtf8(CommandResultText[crNoAnswer])};
    ASSERT_GE(rows.size(), 6);
    // Row 4, for example, must equal round[1], the ZLT's. Rows are compared one by one, so polling
    // may stop in the middle of a round.
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], round[i % 3]) << "row " << i;
}
