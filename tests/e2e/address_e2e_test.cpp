// Changing a sensor's address from the window, with the sensors on the line
// really taking (and keeping) their new addresses.
#include <QAction>
#include <QCheckBox>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTimer>

#include <optional>

#include "line_test_support.h"

using linesim::fkSilent;
using linesim::scGetAngleX;
using linesim::scSaveSettings;
using linesim::scSetAddress;
using linesim::sfRT40;
using linesim::sfZLT;
using linesim::TFault;

namespace {

const QString kSaved = QStringLiteral("Настройки датчика сохранены");

class AddressE2ETest : public TLineWindowTest {
protected:
    // The default locale belongs to the whole process. One test switches it to Russian, and
    // without this reset later tests would format their numbers with it.
    ~AddressE2ETest() override { QLocale::setDefault(QLocale::c()); }

    // RT40 at 3 and ZLT at 12, found and listed in that order.
    void LineWithBothFamilies() {
        // The order fixes the rows the tests use: row 0 is the RT40 and row 1 the ZLT. Each
        // starting address also appears in the expected log lines and list entries.
        StartLine({{sfRT40, 3}, {sfZLT, 12}});
        OpenWindowOnLine();
        AddFoundOnLine(3, deRT40);
        AddFoundOnLine(12, deZLT);
    }

    // Goes through the window's own controls: pick the row, type the address, trigger the action,
    // then wait for the line so that the caller can compare the log. A failed ASSERT returns from
    // this helper only, and the calling test carries on.
    void SetAddress(int aRow, const QString& aNewAddress) {
        Control<QListWidget>("lbDevices")->setCurrentRow(aRow);
        Control<QLineEdit>("teAddressNew")->setText(aNewAddress);
        ASSERT_TRUE(Action("acSetAddress")->isEnabled());
        Action("acSetAddress")->trigger();
        ASSERT_TRUE(AwaitLine());
    }

    QString CurrentAddress() const { return Control<QLineEdit>("teAddressCurrent")->text(); }
};

}  // namespace

TEST_F(AddressE2ETest, BothFamiliesTakeTheirNewAddressesAndAnswerThere) {
    LineWithBothFamilies();
    // The simulated sensors are looked up while they still have their starting addresses. The
    // indexes keep pointing at them after the addresses change.
    const std::size_t rt40 = SimSensor(sfRT40, 3);
    const std::size_t zlt = SimSensor(sfZLT, 12);

    SetAddress(0, QStringLiteral("9"));
    EXPECT_EQ(LogLines(), QStringList({"Для датчика #3 [" + kRT40Name + "] установлен новый адрес #9.", kSaved}));
    EXPECT_EQ(ListEntries(), (std::vector<QString>{"#9 - " + kRT40Name, "#12 - " + kZLTName}));
    EXPECT_EQ(SelectedEntry(), "#9 - " + kRT40Name);
    EXPECT_EQ(CurrentAddress(), QStringLiteral("3")) << "the address the request went to";
    // fWorking is the address the sensor answers at now, fStored the one it has saved. Setting the
    // address changes the first and the save request the second, as the unanswered save in the
    // next test shows: 9 against 3.
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fAddress, 9);
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fAddress, 9) << "saved";

    // Emptied so that the exact comparison below sees the second sensor's lines only.
    Action("acClearLog")->trigger();
    SetAddress(1, QStringLiteral("20"));
    // The second family has no save command: the change is stored at once.
    EXPECT_EQ(LogLines(), QStringList({"Для датчика #12 [" + kZLTName + "] установлен новый адрес #20.", kSaved}));
    EXPECT_EQ(ListEntries(), (std::vector<QString>{"#9 - " + kRT40Name, "#20 - " + kZLTName}));
    EXPECT_EQ(SelectedEntry(), "#20 - " + kZLTName);
    EXPECT_EQ(CurrentAddress(), QStringLiteral("12"));
    EXPECT_EQ(fLine->Sensor(zlt).fStored.fAddress, 20);
    // The log reports the settings as saved for this family too, so only the request count shows
    // that no save command went out.
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfZLT, .fCommand = scSaveSettings}), 0u);
    EXPECT_TRUE(fBoxes->Shown.empty());

    // They keep them over a power cycle and answer a poll there.
    fLine->PowerCycle();
    // Frozen values make the log text exact. The ZLT is given a single temperature, 19.0, and the
    // log reports it for both axes as 19,00/19,00.
    fLine->Freeze(rt40, {.fAngleX = 1.5, .fAngleY = -2.25, .fTempX = 20.0, .fTempY = 20.5});
    fLine->Freeze(zlt, {.fAngleX = -0.5, .fAngleY = 3.0, .fTempX = 19.0});
    // The expected lines below have decimal commas, as in 1,50, so the locale has to change before
    // the polls write them.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Control<QCheckBox>("cbRequest")->setChecked(true);
    // The test polls each sensor itself: the timer's own cycles, due a second
    // after each, would come in between on a slow machine.
    fForm->tmGetData->setInterval(3600 * 1000);
    Action("acClearLog")->trigger();
    // The cycles are the test's own: a tick of the timer meanwhile (a busy
    // machine stretches the cycles) would add one.
    fForm->tmGetData->stop();
    // Each poll is waited for before the next row is selected, which keeps the two sensors' lines
    // in a fixed order in the log.
    for (int row : {0, 1}) {
        Control<QListWidget>("lbDevices")->setCurrentRow(row);
        fForm->Poll().PollSelectedSensor();
        ASSERT_TRUE(AwaitLine());
    }
    EXPECT_EQ(LogLines(),
              QStringList({"Датчик " + kRT40Name + " #9. Углы (X/Y): 1,50 / -2,25",
                           QStringLiteral("Успешно считано у датчика #9 значения температур (X/Y): 20,00/20,50."),
                           "Датчик " + kZLTName + " #20. Углы (X/Y): -0,50 / 3,00",
                           QStringLiteral("Успешно считано у датчика #20 значения температур (X/Y): 19,00/19,00.")}));
    // The filter names only an address and a command. One request at 9 and one at 20 show that the
    // polls went to the new addresses, once each.
    EXPECT_EQ(fLine->RequestCount({.fAddress = 9, .fCommand = scGetAngleX}), 1u);
    EXPECT_EQ(fLine->RequestCount({.fAddress = 20, .fCommand = scGetAngleX}), 1u);
}

// Every case changes the address of the RT40 at 3 and then compares all the traces: boxes, log,
// list, selection, current address field and the simulated sensor's two addresses. The ZLT at 12
// must keep its entry throughout.
TEST_F(AddressE2ETest, BoxesAnswersAndFailuresEachLeaveTheirTrace) {
    const QString rangeBox =
        QStringLiteral("Некорректно указан адрес датчика.\rАдрес должен находиться в диапазоне от 0 до 255.");
    const QString zeroBox = QStringLiteral(
        "Датчик с адресом 0 будет работать некорреткно.\rВы действительно хотите присвоить датчику данный адрес?");
    const QString noAnswer = QStringLiteral("Нет ответа от устройства.");
    struct Case {
        const char* Name;
        const char* NewAddress;
        std::optional<TFault> Fault;                        // on the RT40 at 3
        std::optional<QMessageBox::StandardButton> Answer;  // to the address-0 question
        // Left empty, it means that the case must show no box at all.
        QString Box;                                        // the warning or question shown, if any
        QStringList Lines;
        std::vector<QString> List;  // afterwards; the RT40's entry stays selected
        // Working and Stored differ in one case only: the change is accepted and the save is not
        // answered, giving 9 and 3.
        int Working;                // the RT40's address on the line afterwards
        int Stored;
    };
    const QString rt40 = " - " + kRT40Name;
    const QString zlt = "#12 - " + kZLTName;
    const Case cases[] = {
        {"256: refused before anything is sent", "256", {}, {}, rangeBox, {}, {"#3" + rt40, zlt}, 3, 3},
        {"0, answered No: nothing sent", "0", {}, QMessageBox::No, zeroBox, {}, {"#3" + rt40, zlt}, 3, 3},
        {"0, answered Yes: sent",
         "0",
         {},
         QMessageBox::Yes,
         zeroBox,
         {"Для датчика #3 [" + kRT40Name + "] установлен новый адрес #0.", kSaved},
         {"#0" + rt40, zlt},
         0,
         0},
        {"the change unanswered: the entry keeps its address, no save",
         "9",
         TFault{.fKind = fkSilent, .fCommand = scSetAddress},
         {},
         {},
         {"Ошибка установки для датчика #3 [" + kRT40Name + "] нового адреса 9. " + noAnswer},
         {"#3" + rt40, zlt},
         3,
         3},
        {"the save unanswered: the entry follows the sensor",
         "9",
         TFault{.fKind = fkSilent, .fCommand = scSaveSettings},
         {},
         {},
         {"Для датчика #3 [" + kRT40Name + "] установлен новый адрес #9.",
          "Ошибка сохранения настроек датчика #9 [" + kRT40Name + "]. " + noAnswer},
         {"#9" + rt40, zlt},
         9,
         3},
        {"the address of another found sensor: both listed there",
         "12",
         {},
         {},
         {},
         {"Для датчика #3 [" + kRT40Name + "] установлен новый адрес #12.", kSaved},
         {"#12" + rt40, zlt},
         12,
         12},
    };
    // Line and window are set up again for each case, since the expected values all start from an
    // RT40 at address 3 and from a log and box record holding nothing of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LineWithBothFamilies();
        const std::size_t sensor = SimSensor(sfRT40, 3);
        // Added after the sensors are found, and limited to one command. With scSaveSettings
        // silent the address change still succeeds, so the two steps can fail separately.
        if (c.Fault) fLine->AddFault(sensor, *c.Fault);
        // Queued before the action is triggered, because the question comes up while the action is
        // still running.
        if (c.Answer) fBoxes->Answers.push_back(*c.Answer);

        SetAddress(0, QString::fromUtf8(c.NewAddress));
        if (c.Box.isEmpty()) {
            EXPECT_TRUE(fBoxes->Shown.empty());
        } else {
            ASSERT_EQ(fBoxes->Shown.size(), 1u);
            const TShownBox& box = fBoxes->Shown[0];
            EXPECT_EQ(box.Caption, QStringLiteral("Неверный адрес"));
            EXPECT_EQ(box.Text, c.Box);
            // An answer in the table marks the box as a question, shown with a warning icon and
            // Yes as the default button. Without one the box is a plain warning.
            if (c.Answer) {
                EXPECT_EQ(box.Kind, QStringLiteral("Question"));
                EXPECT_EQ(box.Icon, QMessageBox::Warning);
                EXPECT_EQ(box.Buttons, QMessageBox::Yes | QMessageBox::No);
                EXPECT_EQ(box.Default, QMessageBox::Yes);
            } else {
                EXPECT_EQ(box.Kind, QStringLiteral("Warning"));
            }
        }
        EXPECT_EQ(LogLines(), c.Lines);
        EXPECT_EQ(ListEntries(), c.List);
        // The RT40's entry is the first of every expected list, so it has to stay selected under
        // whichever address it now shows. The current address field keeps 3 even after a
        // successful change.
        EXPECT_EQ(SelectedEntry(), c.List.front());
        EXPECT_EQ(CurrentAddress(), QStringLiteral("3"));
        EXPECT_EQ(fLine->Sensor(sensor).fWorking.fAddress, c.Working);
        EXPECT_EQ(fLine->Sensor(sensor).fStored.fAddress, c.Stored);
        // Only the refused 256 and the question answered No leave the log empty. For both, the
        // count shows that neither a change nor a save was sent.
        if (c.Lines.isEmpty()) {
            EXPECT_EQ(fLine->RequestCount(), 0u) << "nothing sent";
        }
    }
}
