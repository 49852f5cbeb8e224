// The fast exchange from the window, through both real drivers: every
// command of each family on a line where the sensors answer a few
// milliseconds after a request, as they do in the classic exchange.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <tuple>

#include "line_test_support.h"

using linesim::sfRT40;
using linesim::sfZLT;

namespace {

const QString kRT40At3 = "#3 [" + kRT40Name + "]";
const QString kZLTAt12 = "#12 [" + kZLTName + "]";

// fFastExchange has to be set before OpenWindowOnLine, which copies it to cbFastExchange and then
// checks the transport against it.
class FastExchangeE2ETest : public TLineWindowTest {
protected:
    FastExchangeE2ETest() {
        fFastExchange = true;
        // The expected log texts carry decimal commas, as in 1,50, so the Russian locale is set
        // before a window exists. The destructor puts the C locale back, so that tests run later
        // in the same process do not inherit it.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    ~FastExchangeE2ETest() override { QLocale::setDefault(QLocale::c()); }

    // Clearing comes after the wait, so whatever the selection itself logs is gone and LogLines()
    // starts with the next command. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void Select(int aRow) {
        Control<QListWidget>("lbDevices")->setCurrentRow(aRow);
        ASSERT_TRUE(AwaitLine());
        Action("acClearLog")->trigger();
    }

    // click() does nothing on a disabled button; the check in front reports that by name, where
    // otherwise only missing log lines would show it.
    void Press(const char* aButton) {
        auto* button = Control<QPushButton>(aButton);
        ASSERT_TRUE(button->isEnabled()) << aButton;
        button->click();
        ASSERT_TRUE(AwaitLine());
    }
};

}  // namespace

TEST_F(FastExchangeE2ETest, BothFamiliesAreFoundPolledAndGivenNewAddresses) {
    StartLine({{sfRT40, 3}, {sfZLT, 12}});
    // SimSensor looks a sensor up by its present address, so the indices are taken before any
    // address changes. They still name the same sensors once 3 has become 9 and 12 has become 20.
    const std::size_t rt40 = SimSensor(sfRT40, 3);
    const std::size_t zlt = SimSensor(sfZLT, 12);
    fLine->Freeze(rt40, {.fAngleX = 1.5, .fAngleY = -2.25, .fTempX = 20.0, .fTempY = 20.5});
    fLine->Freeze(zlt, {.fAngleX = -0.5, .fAngleY = 3.0, .fTempX = 19.0});
    OpenWindowOnLine();

    // The range 1 to 15 holds both addresses, and with deAuto one search has to find a sensor of
    // each family.
    ASSERT_TRUE(SearchThroughWindow(1, 15, deAuto));
    EXPECT_EQ(LogLines(), QStringList({"Найден датчик с адресом 3. Тип: " + kRT40Name,
                                       "Найден датчик с адресом 12. Тип: " + kZLTName}));
    EXPECT_EQ(ListEntries(), (std::vector<QString>{"#3 - " + kRT40Name, "#12 - " + kZLTName}));

    Control<QCheckBox>("cbRequest")->setChecked(true);
    Action("acClearLog")->trigger();
    for (int row : {0, 1}) {
        // A cycle leaves the timer running, so it is stopped in each pass, not just once. The one
        // cycle logged per sensor is then the call to PollSelectedSensor below.
        fForm->tmGetData->stop();
        Control<QListWidget>("lbDevices")->setCurrentRow(row);
        fForm->Poll().PollSelectedSensor();
        ASSERT_TRUE(AwaitLine());
    }
    // Two lines for each sensor, angles and then temperatures. The ZLT was given one temperature,
    // 19.0, and it appears for both axes.
    EXPECT_EQ(LogLines(),
              QStringList({"Датчик " + kRT40Name + " #3. Углы (X/Y): 1,50 / -2,25",
                           QStringLiteral("Успешно считано у датчика #3 значения температур (X/Y): 20,00/20,50."),
                           "Датчик " + kZLTName + " #12. Углы (X/Y): -0,50 / 3,00",
                           QStringLiteral("Успешно считано у датчика #12 значения температур (X/Y): 19,00/19,00.")}));
    Control<QCheckBox>("cbRequest")->setChecked(false);

    // Each tuple is list row, old address, new address. The second pass still uses row 1, so the
    // first sensor must keep its row after moving from 3 to 9.
    for (const auto& [row, from, to] : {std::tuple{0, 3, 9}, std::tuple{1, 12, 20}}) {
        Action("acClearLog")->trigger();
        Control<QListWidget>("lbDevices")->setCurrentRow(row);
        Control<QLineEdit>("teAddressNew")->setText(QString::number(to));
        Action("acSetAddress")->trigger();
        ASSERT_TRUE(AwaitLine());
        const QString name = row == 0 ? kRT40Name : kZLTName;
        // Each arg() fills the lowest marker left: the old address goes to %1, the name to %2, the
        // new address to %3.
        EXPECT_EQ(
            LogLines(),
            QStringList({QStringLiteral("Для датчика #%1 [%2] установлен новый адрес #%3.").arg(from).arg(name).arg(to),
                         QStringLiteral("Настройки датчика сохранены")}));
    }
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fAddress, 9);
    EXPECT_EQ(fLine->Sensor(zlt).fStored.fAddress, 20);
    // The size is tested first, so Shown[0] is not touched when no box was shown.
    EXPECT_TRUE(fBoxes->Shown.size() == 1 && fBoxes->Shown[0].Kind == "Information") << "the search's box only";
}

TEST_F(FastExchangeE2ETest, EachFamilyTakesItsSettingsAndANewSpeed) {
    StartLine({{sfRT40, 3}, {sfZLT, 12}});
    OpenWindowOnLine();
    AddFoundOnLine(3, deRT40);
    AddFoundOnLine(12, deZLT);
    // A checkable group box keeps its children disabled while unchecked, so it is ticked before
    // Press needs the buttons inside it.
    Control<QGroupBox>("gbSensorSettings")->setChecked(true);
    ASSERT_TRUE(AwaitLine());
    const std::size_t rt40 = SimSensor(sfRT40, 3);
    const std::size_t zlt = SimSensor(sfZLT, 12);

    Select(0);
    Control<QComboBox>("cmbZeroMode")->setCurrentIndex(1);
    Press("btnSetZeroMode");
    Press("btnSaveSettings");
    EXPECT_EQ(LogLines(), QStringList({"Для датчика " + kRT40At3 + " установлен режим нуля \"Относительный\".",
                                       "Датчик " + kRT40At3 + " работает в режиме нуля \"Относительный\".",
                                       "Для датчика " + kRT40At3 + " настройки сохранены."}));
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fZeroMode, linesim::zmRelative);
    Action("acClearLog")->trigger();
    // The answer is queued before the press, because Press returns only when the command is over
    // and the question has to be answered during it.
    fBoxes->Answers.push_back(QMessageBox::Yes);
    Press("btnFactorySettings");
    EXPECT_EQ(LogLines(), QStringList({"Для датчика " + kRT40At3 + " восстановлены заводские настройки.",
                                       "Адрес и скорость датчика могли измениться: датчик убран из списка, "
                                       "выполните поиск датчиков заново."}));
    // The index still finds the sensor although its address went from 3 back to 1. The relative
    // zero mode saved above must be gone as well.
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fAddress, 1);
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fZeroMode, linesim::zmAbsolute);

    // The ZLT is the list's only sensor now.
    Select(0);
    // btnSaveSettings is not pressed for the ZLT: its stored filter constant is expected to change
    // with the set command alone.
    Control<QSpinBox>("seFilter")->setValue(12);
    Press("btnSetFilter");
    EXPECT_EQ(LogLines(), QStringList({"Для датчика " + kZLTAt12 + " установлена постоянная фильтра 12."}));
    EXPECT_EQ(fLine->Sensor(zlt).fStored.fFilterConstant, 12);

    // A new speed, the port reopened fast at it, and the sensor answers there.
    Action("acClearLog")->trigger();
    // StartLine got no link path here, so the window opened ClientPath() and the port lines in the
    // log carry that name.
    const QString port = QString::fromStdString(fLine->ClientPath());
    Control<QComboBox>("cmbSensorBaudRate")->setCurrentText("19200");
    fBoxes->Answers.push_back(QMessageBox::Yes);
    Press("btnSetSensorBaudRate");
    EXPECT_EQ(LogLines(), QStringList({"Для датчика " + kZLTAt12 + " установлена скорость 19200 бод.",
                                       "Порт " + port + " успешно закрыт.",
                                       "Порт " + port + " успешно открыть на скорости 19200 бод.",
                                       "Датчик " + kZLTAt12 + " отвечает на скорости 19200 бод."}));
    // Closing and reopening the port must not lose the fast exchange, and the rate must be the new
    // 19200, not the 115200 the line was opened at.
    EXPECT_TRUE(fForm->Transport().FastExchange());
    EXPECT_EQ(fForm->Transport().BaudRate(), 19200u);
}
