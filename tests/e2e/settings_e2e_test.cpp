// The selected sensor's own settings from the window, against both families
// on the line: what each family takes, what it lacks, what it refuses, a
// sensor that stays silent, a new line speed with the port reopened at it,
// and factory settings.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "line_test_support.h"

using linesim::fkSilent;
using linesim::scFactorySettings;
using linesim::scGetZeroMode;
using linesim::scSetBaudRate;
using linesim::scSetFilterConstant;
using linesim::scSetZeroMode;
using linesim::sfRT40;
using linesim::sfZLT;

namespace {

// Works the settings area for one sensor of each family and checks every step twice: in the
// window's log and in the simulated sensor's state or request count. A test lists both sensors,
// selects one, which may read its zero mode, then presses a button and waits for the line to go
// idle before it looks. Answers to questions are queued before the press that raises them. The log
// is cleared between steps, so that each comparison sees one step's lines.
QString ResultOf(TCommandResult aResult) { return QString::fromUtf8(CommandResultText[aResult]); }

// The log writes a sensor with its type in brackets, while the list writes "#3 - " and the type.
const QString kRT40At3 = "#3 [" + kRT40Name + "]";
const QString kZLTAt12 = "#12 [" + kZLTName + "]";

class SettingsE2ETest : public TLineWindowTest {
protected:
    // RT40 at 3 and ZLT at 12, listed in that order, the settings area on.
    void LineWithBothFamilies() {
        StartLine({{sfRT40, 3}, {sfZLT, 12}});
        OpenWindowOnLine();
        AddFoundOnLine(3, deRT40);
        AddFoundOnLine(12, deZLT);
        Control<QGroupBox>("gbSensorSettings")->setChecked(true);
        // ASSERT_TRUE leaves the function it stands in, so these helpers must return void.
        ASSERT_TRUE(AwaitLine());
    }

    // Selects the list's row (its zero mode is read, where it has one) and
    // clears the log.
    void Select(int aRow) {
        Control<QListWidget>("lbDevices")->setCurrentRow(aRow);
        ASSERT_TRUE(AwaitLine());
        // Cleared after the wait, as the zero mode's line would otherwise arrive late and mix with
        // the next step's lines.
        Action("acClearLog")->trigger();
    }

    // Presses an enabled button and waits for the line.
    void Press(const char* aButton) {
        auto* button = Control<QPushButton>(aButton);
        // click() does nothing on a disabled button, so without this check a press that never
        // happened would show up later as a puzzling log difference.
        ASSERT_TRUE(button->isEnabled()) << aButton;
        button->click();
        ASSERT_TRUE(AwaitLine());
    }
};

}  // namespace

TEST_F(SettingsE2ETest, EachFamilyTakesItsSettingsAndWhatItLacksTurnsUnavailableWithOneLine) {
    LineWithBothFamilies();
    const std::size_t rt40 = SimSensor(sfRT40, 3);
    const std::size_t zlt = SimSensor(sfZLT, 12);

    // Selecting reads the zero mode.
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(LogLines(), QStringList({"Датчик " + kRT40At3 + " работает в режиме нуля \"Абсолютный\"."}));
    Action("acClearLog")->trigger();

    // Steps run in table order on the same two sensors, and later ones build on earlier ones: the
    // save stores the relative zero set two steps before.
    struct Step {
        const char* Name;
        int Row;
        const char* Button;
        std::function<void()> Prepare;
        QStringList Lines;
        std::size_t Requests;  // requests the step puts on the line
    };
    auto* zeroMode = Control<QComboBox>("cmbZeroMode");
    auto* filter = Control<QSpinBox>("seFilter");
    auto* speed = Control<QComboBox>("cmbSensorBaudRate");
    const QString wrong = ResultOf(crWrongParameter);
    // Setting the zero mode costs two requests, the setting and the reading back. Wrong values and
    // operations a family lacks cost none: they are turned down before anything reaches the line.
    const Step steps[] = {
        {"RT40 takes the relative zero and reads it back",
         0,
         "btnSetZeroMode",
         [&] { zeroMode->setCurrentIndex(1); },
         {"Для датчика " + kRT40At3 + " установлен режим нуля \"Относительный\".",
          "Датчик " + kRT40At3 + " работает в режиме нуля \"Относительный\"."},
         2},
        {"RT40 has no filter",
         0,
         "btnSetFilter",
         [&] { filter->setValue(12); },
         {"Датчик " + kRT40At3 + " не поддерживает операцию \"постоянная фильтра\"."},
         0},
        {"RT40 saves", 0, "btnSaveSettings", [] {}, {"Для датчика " + kRT40At3 + " настройки сохранены."}, 1},
        {"ZLT takes a filter constant",
         1,
         "btnSetFilter",
         [&] { filter->setValue(12); },
         {"Для датчика " + kZLTAt12 + " установлена постоянная фильтра 12."},
         1},
        {"ZLT refuses a filter beyond its range",
         1,
         "btnSetFilter",
         [&] { filter->setValue(31); },
         {"Ошибка установки для датчика " + kZLTAt12 + " постоянной фильтра 31. " + wrong},
         0},
        {"ZLT refuses a speed it lacks",
         1,
         "btnSetSensorBaudRate",
         [&] { speed->setCurrentText("115200"); },
         {"Ошибка установки для датчика " + kZLTAt12 + " скорости 115200 бод. " + wrong},
         0},
        {"ZLT stores by itself",
         1,
         "btnSaveSettings",
         [] {},
         {"Датчик " + kZLTAt12 + " сохраняет настройки сразу при их установке."},
         0},
        {"ZLT has no factory settings",
         1,
         "btnFactorySettings",
         [this] { fBoxes->Answers.push_back(QMessageBox::Yes); },
         {"Датчик " + kZLTAt12 + " не поддерживает операцию \"заводские настройки\"."},
         0},
    };
    // Row 0 was selected above, so the first steps need no new selection.
    int selected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        if (step.Row != selected) {
            Select(step.Row);
            selected = step.Row;
        }
        step.Prepare();
        // Counted after the selection, so that a zero mode read by selecting a row is not charged
        // to the step.
        const std::size_t before = fLine->RequestCount();
        Press(step.Button);
        EXPECT_EQ(LogLines(), step.Lines);
        EXPECT_EQ(fLine->RequestCount() - before, step.Requests);
        Action("acClearLog")->trigger();
    }
    // fWorking is what the sensor runs with and fStored what it has saved; for the RT40 the two
    // agree here because of the save step.
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fZeroMode, linesim::zmRelative);
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fZeroMode, linesim::zmRelative) << "saved";
    // Stored without a save command, and still 12 because the later 31 was refused.
    EXPECT_EQ(fLine->Sensor(zlt).fStored.fFilterConstant, 12);

    // What a family lacks is off, with its hint, while its sensor is
    // selected; what it has stays on.
    struct Availability {
        int Row;
        const char* Control;
        bool Enabled;
    };
    // The RT40's filter and the ZLT's save and factory buttons were enabled when the steps pressed
    // them, so their being off now was learnt from those steps. Rows are mixed on purpose of the
    // check: going back to row 0 must bring its own set of controls back.
    const Availability availability[] = {
        {1, "btnSetZeroMode", false},     {1, "cmbZeroMode", false},       {1, "btnSaveSettings", false},
        {1, "btnFactorySettings", false}, {1, "btnSetFilter", true},       {1, "btnSetSensorBaudRate", true},
        {0, "btnSetFilter", false},       {0, "seFilter", false},          {0, "btnSetZeroMode", true},
        {0, "btnSaveSettings", true},     {0, "btnFactorySettings", true},
    };
    for (const Availability& a : availability) {
        Select(a.Row);
        QWidget* control = Control<QWidget>(a.Control);
        EXPECT_EQ(control->isEnabled(), a.Enabled) << a.Row << " " << a.Control;
        // Compared both ways: a control that is off must carry the hint, and one that is on must
        // not.
        EXPECT_EQ(control->toolTip().startsWith(QStringLiteral("Недоступно")), !a.Enabled) << a.Control;
    }
    // The ZLT's zero mode was found lacking when it was first selected:
    // selected again and again, it is neither asked nor logged any more.
    EXPECT_TRUE(LogLines().isEmpty());
    // Even the first selection sent nothing, so the lack was found without asking the sensor.
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfZLT, .fCommand = scGetZeroMode}), 0u);
    EXPECT_TRUE(fBoxes->Shown.size() == 1 && fBoxes->Shown[0].Kind == "Question") << "the factory settings' question";
}

TEST_F(SettingsE2ETest, ASilentSensorGivesErrorLinesAndKeepsItsControls) {
    LineWithBothFamilies();
    const std::size_t rt40 = SimSensor(sfRT40, 3);
    // The faults are tied to the two zero mode commands; each is expected to end in its own error
    // line.
    fLine->AddFault(rt40, {.fKind = fkSilent, .fCommand = scGetZeroMode});
    fLine->AddFault(rt40, {.fKind = fkSilent, .fCommand = scSetZeroMode});
    const QString silent = ResultOf(crNoAnswer);

    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(LogLines(), QStringList({"Ошибка чтения режима нуля датчика " + kRT40At3 + ". " + silent}));
    Action("acClearLog")->trigger();
    Control<QComboBox>("cmbZeroMode")->setCurrentIndex(1);
    Press("btnSetZeroMode");
    // A single line: after a failed setting the mode is not read back.
    EXPECT_EQ(LogLines(),
              QStringList({"Ошибка установки для датчика " + kRT40At3 + " режима нуля \"Относительный\". " + silent}));
    EXPECT_TRUE(Control<QPushButton>("btnSetZeroMode")->isEnabled()) << "silence is no lack";
    // The silenced command changed nothing in the sensor either.
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fZeroMode, linesim::zmAbsolute);
    EXPECT_TRUE(fBoxes->Shown.empty());
}

TEST_F(SettingsE2ETest, ANewSpeedOffersTheReopenAndTheSensorAnswersThere) {
    LineWithBothFamilies();
    // These handles come from family and address and are used after the speeds have changed.
    const std::size_t rt40 = SimSensor(sfRT40, 3);
    const std::size_t zlt = SimSensor(sfZLT, 12);
    const QString port = QString::fromStdString(fLine->ClientPath());

    // Declined: the port stays at its speed.
    Select(1);
    Control<QComboBox>("cmbSensorBaudRate")->setCurrentText("38400");
    // Queued before the press, because the question comes up while the press is being handled.
    fBoxes->Answers.push_back(QMessageBox::No);
    Press("btnSetSensorBaudRate");
    EXPECT_EQ(LogLines(), QStringList({"Для датчика " + kZLTAt12 + " установлена скорость 38400 бод."}));
    // The sensor has moved to 38400 while the port has not, so the two now differ until someone
    // reopens the port.
    EXPECT_EQ(fLine->Sensor(zlt).fWorking.fBaudRate, 38400u);
    EXPECT_EQ(fForm->Transport().BaudRate(), kLineBaudRate);
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Caption, QStringLiteral("Скорость датчика"));

    // Taken: close, open at the new speed, and the sensor answers there.
    Select(0);
    Control<QComboBox>("cmbSensorBaudRate")->setCurrentText("19200");
    fBoxes->Answers.push_back(QMessageBox::Yes);
    Press("btnSetSensorBaudRate");
    // The order matters: the sensor confirms at the old speed, then the port closes, opens at
    // 19200, and the sensor is asked again there.
    EXPECT_EQ(LogLines(), QStringList({"Для датчика " + kRT40At3 + " установлена скорость 19200 бод.",
                                       "Порт " + port + " успешно закрыт.",
                                       "Порт " + port + " успешно открыть на скорости 19200 бод.",
                                       "Датчик " + kRT40At3 + " отвечает на скорости 19200 бод."}));
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fBaudRate, 19200u);
    EXPECT_EQ(fForm->Transport().BaudRate(), 19200u);
    EXPECT_EQ(Control<QComboBox>("cmbBaudRate")->currentText(), QStringLiteral("19200"));
    EXPECT_TRUE(fForm->PortOpen());

    // Once more, to a sensor that then keeps silent: the check says so plainly.
    Action("acClearLog")->trigger();
    // Silence covers the address request alone, which the check after reopening uses; the speed
    // command itself is still answered.
    fLine->AddFault(rt40, {.fKind = fkSilent, .fCommand = linesim::scGetAddress});
    fBoxes->Answers.push_back(QMessageBox::Yes);
    Control<QComboBox>("cmbSensorBaudRate")->setCurrentText("4800");
    Press("btnSetSensorBaudRate");
    // Index 3 is the check's line, after the setting, the closing and the opening. value() gives
    // an empty string when the log is shorter, so the comparison fails without a crash.
    EXPECT_EQ(LogLines().value(3), "Датчик " + kRT40At3 + " не отвечает на скорости 4800 бод. " + ResultOf(crNoAnswer));
    // The port stays at the new speed although the check failed.
    EXPECT_EQ(fForm->Transport().BaudRate(), 4800u);
    // One request per setting: 38400, 19200 and 4800.
    EXPECT_EQ(fLine->RequestCount({.fCommand = scSetBaudRate}), 3u);
}

TEST_F(SettingsE2ETest, FactorySettingsAskFirstThenDropTheSensorAndAskForANewSearch) {
    LineWithBothFamilies();
    // Taken while the sensor is still at address 3; the handle keeps pointing to it after the
    // reset has moved it to 1.
    const std::size_t rt40 = SimSensor(sfRT40, 3);
    Select(0);

    fBoxes->Answers.push_back(QMessageBox::No);
    Press("btnFactorySettings");
    // The question comes before the request, so a refusal leaves the sensor untouched.
    EXPECT_EQ(fLine->RequestCount({.fCommand = scFactorySettings}), 0u) << "declined";
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("Question"));
    EXPECT_EQ(fBoxes->Shown[0].Caption, QStringLiteral("Заводские настройки"));
    // With No as the default, a careless Enter does not reset the sensor.
    EXPECT_EQ(fBoxes->Shown[0].Default, QMessageBox::No);

    fBoxes->Answers.push_back(QMessageBox::Yes);
    Press("btnFactorySettings");
    EXPECT_EQ(LogLines(), QStringList({"Для датчика " + kRT40At3 + " восстановлены заводские настройки.",
                                       "Адрес и скорость датчика могли измениться: датчик убран из списка, "
                                       "выполните поиск датчиков заново."}));
    // The entry of the other sensor survives; only the one that was reset goes.
    EXPECT_EQ(ListEntries(), std::vector<QString>{"#12 - " + kZLTName});
    // Address 3 became 1 and the speed became 9600, so the old entry "#3" would no longer reach
    // this sensor.
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fAddress, 1);
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fBaudRate, 9600u);
}
