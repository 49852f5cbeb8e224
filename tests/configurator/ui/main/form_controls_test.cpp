// Which controls and commands the window offers in each state, the sensor
// list, and shortcut keys.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <set>

#include "action_button.h"
#include "ui_test_support.h"

namespace {

// Drives the main window through its named controls and actions and checks what it enables, lists
// and focuses as the port, search, polling, selection and number fields change. A table of states
// is run first, with a new window per row whose enabled controls are compared with a set of names.
// The other tests reach their states by clicks, keys and triggered actions. Each test keeps a
// pseudo terminal as the far end of the port, and after a port command or a released search
// AwaitLine must succeed before the outcome is read.
class FormControlsTest : public TWindowTest {};

// The state table checks these names and the actions below in each row, so a name left out of a
// row's set is asserted to be disabled, not ignored. A control missing here is not checked at all.
const char* const kWidgets[] = {"cmbPort",       "cmbBaudRate", "cedDelayPauseRead", "cmbDriver", "teAddressFrom",
                                "teAddressTill", "teTimeout",   "teAddressNew",      "lbDevices", "cbRequest",
                                "rgUnits"};
const char* const kActions[] = {"acOpenPort",   "acClosePort",   "acExit",       "acSearchStart",
                                "acSearchStop", "acQuickSearch", "acSetAddress", "acClearLog"};

// A misspelt name in these sets is never looked up, and the real control is then expected to be
// disabled.
const std::set<std::string> kPortClosed = {"cmbPort", "cmbBaudRate", "cedDelayPauseRead", "acOpenPort", "cmbDriver",
                                           "rgUnits", "acExit",      "acClearLog"};
// The baseline for an open port with a sensor selected and every number valid. Other rows take
// names away from it, so adding a name here changes their expectation too.
const std::set<std::string> kIdle = {"acClosePort",   "cmbDriver",     "teAddressFrom", "teAddressTill", "teTimeout",
                                     "acSearchStart", "acQuickSearch", "lbDevices",     "teAddressNew",  "acSetAddress",
                                     "cbRequest",     "rgUnits",       "acExit",        "acClearLog"};

// The set comes by value, so the shared constants stay whole. Erasing a name that is not in the
// set does nothing, so a typing error leaves the control expected as enabled.
std::set<std::string> Without(std::set<std::string> aSet, std::initializer_list<const char*> aNames) {
    for (const char* name : aNames) aSet.erase(name);
    return aSet;
}

}  // namespace

TEST_F(FormControlsTest, UpdateControlsFollowsPortSearchPollingAndNumbers) {
    struct State {
        const char* Name;
        bool PortOpen;
        bool Searching;
        bool Polling;
        bool Selected;
        const char* From;
        const char* Till;
        const char* Timeout;
        const char* NewAddress;
        std::set<std::string> Enabled;
    };
    // Rows differ from the idle one mostly in a single input, which shows what each command
    // depends on. A bad range blocks only acSearchStart, while an empty timeout blocks
    // acQuickSearch as well. 4294967296 is 2 to the 32nd, one more than an unsigned 32-bit number
    // holds. Blanks before a number are accepted and a blank after it is not. With the port
    // closed, a running search still keeps cmbDriver disabled.
    const State states[] = {
        {"port closed", false, false, false, false, "1", "255", "150", "5", kPortClosed},
        {"port closed, polling checked", false, false, true, true, "1", "255", "150", "5", kPortClosed},
        {"port open, idle", true, false, false, true, "1", "255", "150", "5", kIdle},
        {"port open, polling", true, false, true, true, "1", "255", "150", "5",
         Without(kIdle, {"acSearchStart", "acQuickSearch", "acSetAddress"})},
        {"port open, searching",
         true,
         true,
         false,
         true,
         "1",
         "255",
         "150",
         "5",
         {"acClosePort", "acSearchStop", "rgUnits", "acExit", "acClearLog"}},
        {"port closed while searching",
         false,
         true,
         false,
         true,
         "1",
         "255",
         "150",
         "5",
         {"cmbPort", "cmbBaudRate", "cedDelayPauseRead", "acOpenPort", "rgUnits", "acExit", "acClearLog"}},
        {"first address no number", true, false, false, true, "x", "255", "150", "5",
         Without(kIdle, {"acSearchStart"})},
        {"last address empty", true, false, false, true, "1", "", "150", "5", Without(kIdle, {"acSearchStart"})},
        {"timeout empty", true, false, false, true, "1", "255", "", "5",
         Without(kIdle, {"acSearchStart", "acQuickSearch"})},
        {"new address empty", true, false, false, true, "1", "255", "150", "", Without(kIdle, {"acSetAddress"})},
        {"no sensor selected", true, false, false, false, "1", "255", "150", "5", Without(kIdle, {"acSetAddress"})},
        {"numbers out of 32 bits", true, false, false, true, "1", "4294967296", "150", "5",
         Without(kIdle, {"acSearchStart"})},
        {"leading blanks, as a converter takes them", true, false, false, true, " 5", "\t 9", "150", "5", kIdle},
        {"trailing blank", true, false, false, true, "5 ", "9", "150", "5", Without(kIdle, {"acSearchStart"})},
    };
    // Declared outside the loop, so the same slave path is opened again by the new window of each
    // row that needs a port.
    TPseudoTerminal line;
    for (const State& s : states) {
        SCOPED_TRACE(s.Name);
        ShowForm();
        if (s.PortOpen) {
            OpenPortThroughWindow(line.SlavePath());
            ASSERT_TRUE(fForm->Transport().PortOpened());
        }
        // The sensor is added in each row, so "no sensor selected" means a filled list without a
        // selection, not an empty list.
        AddFoundSensor(42);
        if (s.Selected) Control<QListWidget>("lbDevices")->setCurrentRow(0);
        Control<QLineEdit>("teAddressFrom")->setText(QString::fromUtf8(s.From));
        Control<QLineEdit>("teAddressTill")->setText(QString::fromUtf8(s.Till));
        Control<QLineEdit>("teTimeout")->setText(QString::fromUtf8(s.Timeout));
        Control<QLineEdit>("teAddressNew")->setText(QString::fromUtf8(s.NewAddress));
        Control<QCheckBox>("cbRequest")->setChecked(s.Polling);
        TLineSessionProbe::SetSearching(fForm->Session(), s.Searching);  // the state alone, as a search leaves it
        // Called explicitly because the search flag was set straight in the session, with no
        // search to tell the window about it.
        fForm->UpdateControls();

        // The count in a set is 0 or 1 and so gives the expected flag directly. EXPECT lets the
        // loops go on, so one run names every control that is wrong in a state.
        for (const char* name : kWidgets)
            EXPECT_EQ(Control<QWidget>(name)->isEnabled(), s.Enabled.count(name) == 1) << name;
        for (const char* name : kActions) EXPECT_EQ(Action(name)->isEnabled(), s.Enabled.count(name) == 1) << name;
        for (TActionButton* button : fForm->findChildren<TActionButton*>())
            EXPECT_EQ(button->isEnabled(), button->action()->isEnabled()) << button->objectName().toStdString();
        EXPECT_EQ(Control<QLineEdit>("teAddressCurrent")->text(), s.Selected ? QStringLiteral("42") : QString());

        // No real search stands behind the flag and none will end to clear it, so it is taken back
        // before the window is destroyed.
        TLineSessionProbe::SetSearching(fForm->Session(), false);
        DestroyForm();
    }
}

TEST_F(FormControlsTest, TheSensorListShowsAddressAndDeviceAndTheSelectionItsAddress) {
    TPseudoTerminal line;
    ShowForm();
    OpenPortThroughWindow(line.SlavePath());
    AddFoundSensor(5, "Инклинометр А");
    AddFoundSensor(200, "Инклинометр Б");
    auto* list = Control<QListWidget>("lbDevices");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("#5 - Инклинометр А"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("#200 - Инклинометр Б"));

    // Item views get their mouse events in the viewport, and visualItemRect gives viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(Control<QLineEdit>("teAddressCurrent")->text(), QStringLiteral("200"));
    EXPECT_TRUE(Action("acSetAddress")->isEnabled() == false) << "no new address typed yet";
    QTest::keyClicks(Control<QLineEdit>("teAddressNew"), QStringLiteral("7"));
    EXPECT_TRUE(Action("acSetAddress")->isEnabled());

    // A click on the entry that is already selected refreshes the field too
    // (after an address change nothing else would).
    TFoundSensors sensors = fForm->Sensors();
    sensors.back().fAddress = 201;
    // The changed copy goes to the session without ShowSensors, so the click on the same row has
    // to bring the new address into the field.
    fForm->Session().SetSensors(sensors);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(Control<QLineEdit>("teAddressCurrent")->text(), QStringLiteral("201"));

    sensors.front().fAddress = 6;
    fForm->ShowSensors(sensors);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("#6 - Инклинометр А"));
    EXPECT_TRUE(list->selectedItems().isEmpty()) << "the rebuilt list has no selection";
    EXPECT_EQ(Control<QLineEdit>("teAddressCurrent")->text(), QString());
    // The 7 typed above was not deleted by the test; the lost selection alone is enough to disable
    // the command.
    EXPECT_FALSE(Action("acSetAddress")->isEnabled());
}

TEST_F(FormControlsTest, ADisabledCommandsKeyDoesNothing) {
    TPseudoTerminal line;
    // The path is passed in as a port of the window, so that F2 further down has something to open
    // without any typing.
    ShowForm({line.SlavePath().toStdString()});
    fForm->activateWindow();
    // Qt matches shortcuts only in the active window; without this wait the missing F8 reaction
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
    fForm->Log(QStringLiteral("строка, которую F8 не должен стереть"));
    QSignalSpy setAddress(Action("acSetAddress"), &QAction::triggered);
    QSignalSpy clearLog(Action("acClearLog"), &QAction::triggered);

    ASSERT_FALSE(Action("acSetAddress")->isEnabled());
    QTest::keyClick(fForm.get(), Qt::Key_F8);
    // The key is also sent to the log, since a text widget handles keys itself and could react
    // where the window does not.
    QTest::keyClick(Control<QWidget>("mmLog"), Qt::Key_F8);
    EXPECT_EQ(setAddress.count(), 0);
    EXPECT_EQ(clearLog.count(), 0);
    EXPECT_EQ(LogLines(), QStringList({"строка, которую F8 не должен стереть"}));
    EXPECT_TRUE(fBoxes->Shown.empty());

    // The same road works for an enabled command: F2 opens the port.
    QTest::keyClick(fForm.get(), Qt::Key_F2);
    ASSERT_TRUE(AwaitLine());
    EXPECT_TRUE(fForm->Transport().PortOpened());
    // One line was logged by the test, the other comes from opening the port.
    EXPECT_EQ(LogLines().size(), 2);
}

TEST_F(FormControlsTest, StopSearchAsksTheWorkerToStopAndDisablesItself) {
    TPseudoTerminal line;
    ShowForm();
    OpenPortThroughWindow(line.SlavePath());
    // The optional lets the test end the search object at a chosen point with reset, after the
    // checks that still need it.
    std::optional<TRunningSearch> search(std::in_place, *this);
    ASSERT_TRUE(Action("acSearchStop")->isEnabled());

    Action("acSearchStop")->trigger();
    // Checked before Release, while the probe is still held: the command must go grey at once, not
    // when the search ends.
    EXPECT_FALSE(Action("acSearchStop")->isEnabled());
    EXPECT_FALSE(fForm->fNeedClose);
    // The probe under way ends, and no address after it is asked.
    search->Release();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(search->Probes(), 1);
    EXPECT_FALSE(fForm->Searching());
    ASSERT_EQ(fBoxes->Shown.size(), 1u) << "the end of the search is shown as ever";
    search.reset();
}

// A command that disables the control with the focus hands the focus to the
// task at hand; Qt alone would pass it on to "Выход", and Space would quit.
TEST_F(FormControlsTest, TheFocusOfADisabledControlGoesToTheTaskAtHandNeverToExit) {
    TPseudoTerminal line;
    ShowForm({line.SlavePath().toStdString()});
    fForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
    auto* openButton = Control<QWidget>("btnOpenPort");
    openButton->setFocus();
    // If the button never had the focus, the checks after F2 would not test a handover.
    ASSERT_TRUE(openButton->hasFocus());

    QTest::keyClick(fForm.get(), Qt::Key_F2);
    ASSERT_TRUE(AwaitLine());
    ASSERT_TRUE(fForm->Transport().PortOpened());
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("btnSearchStart")) << "not on Выход";

    // The close button has the focus when the port closes: back to opening.
    Control<QWidget>("btnClosePort")->setFocus();
    QTest::keyClick(fForm.get(), Qt::Key_F3);
    ASSERT_TRUE(AwaitLine());
    ASSERT_FALSE(fForm->Transport().PortOpened());
    EXPECT_EQ(QApplication::focusWidget(), openButton);

    // Stop pressed during a search: the stop button goes grey, the focus
    // rests where a key does no harm.
    OpenPortThroughWindow(line.SlavePath());
    TRunningSearch search(*this);
    Control<QWidget>("btnSearchStop")->setFocus();
    Action("acSearchStop")->trigger();
    // Delivers the calls queued for the window, so the focus is read after the deferred part of
    // the command and while the search is still held.
    QCoreApplication::sendPostedEvents(fForm.get(), QEvent::MetaCall);  // the command is done
    EXPECT_NE(QApplication::focusWidget(), Control<QWidget>("Button1"));
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("mmLog"));
}
