/*
 * Puts the real window on a simulated sensor line and gives the end-to-end tests the steps to
 * drive it. StartLine has to come before OpenWindowOnLine, which takes the port's path from the
 * fLinkPath and fLine it leaves behind. The sensor list is then filled either by a real search
 * through the window or directly in the engine by AddFoundOnLine. Waiting is done in Qt's event
 * loop, so the window keeps working while a test waits for it.
 */
#include "line_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

// The form belongs to the base class, whose destructor runs after fLine is destroyed, so the
// default order would be the wrong one.
TLineWindowTest::~TLineWindowTest() {
    // The window lets go of the line before the line goes.
    DestroyForm();
}

std::string TLineWindowTest::DriverFolder() const {
    const QByteArray folder = qgetenv("TARVEL_BIN_DIR");
    EXPECT_FALSE(folder.isEmpty()) << "TARVEL_BIN_DIR names the program's folder";
    return folder.toStdString() + "/";
}

void TLineWindowTest::StartLine(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors,
                                const std::string& aLinkPath) {
    DestroyForm();
    // Released here because the assignment in PlugLine builds the new line before it destroys the
    // one fLine holds.
    fLine.reset();
    PlugLine(aSensors, aLinkPath);
}

void TLineWindowTest::PlugLine(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors,
                               const std::string& aLinkPath) {
    std::vector<linesim::TSensorConfig> sensors;
    for (const auto& [family, address] : aSensors)
        sensors.push_back({.fFamily = family, .fAddress = address, .fBaudRate = kLineBaudRate});
    fLine = std::make_unique<linesim::TLineSim>(sensors, linesim::TLineOptions{.fLinkPath = aLinkPath});
    fLinkPath = aLinkPath;
    fLine->Start();
}

void TLineWindowTest::OpenWindowOnLine() {
    const QString path = QString::fromStdString(fLinkPath.empty() ? fLine->ClientPath() : fLinkPath);
    ShowForm({}, path);
    auto* drivers = Control<QComboBox>("cmbDriver");
    // The TDriverEntry values are used as indices into this box, so its count and order are
    // checked before a test relies on them.
    ASSERT_EQ(drivers->count(), 3);
    ASSERT_EQ(drivers->itemText(deRT40), kRT40Name);
    ASSERT_EQ(drivers->itemText(deZLT), kZLTName);
    Control<QComboBox>("cmbBaudRate")->setCurrentText(QString::number(kLineBaudRate));
    Control<QLineEdit>("cedDelayPauseRead")->setText(QString::number(kDelayMs));
    Control<QLineEdit>("teTimeout")->setText(QString::number(kReadTimeoutMs));
    Control<QCheckBox>("cbFastExchange")->setChecked(fFastExchange);
    OpenPortThroughWindow(path);
    ASSERT_EQ(fForm->Transport().FastExchange(), fFastExchange);
    ASSERT_TRUE(fForm->Transport().PortOpened());
    // The port opens with a read timeout of a second; the searches would set
    // teTimeout's, and the tests that run none want it too.
    // (Only the line's thread exchanges, and it is idle here.)
    const_cast<TComPortDeviceTransport&>(fForm->Transport()).SetReadTimeout(kReadTimeoutMs);
    // What the tests read in the log starts here.
    Action("acClearLog")->trigger();
}

// EXPECT does not stop the test: with no match it is marked failed and goes on with index 0.
std::size_t TLineWindowTest::SimSensor(linesim::TSensorFamily aFamily, std::uint8_t aAddress) const {
    const std::optional<std::size_t> sensor = fLine->FindSensor(aFamily, aAddress);
    EXPECT_TRUE(sensor.has_value()) << "no simulated sensor at " << int(aAddress);
    return sensor.value_or(0);
}

void TLineWindowTest::AddFoundOnLine(std::uint8_t aAddress, TDriverEntry aEntry) {
    ASSERT_TRUE(AwaitLine());
    // The box has the automatic entry at 0, while the engine counts drivers from 0: deRT40 gives 0
    // and deZLT gives 1. deAuto would give -1, so it must not be passed here.
    fForm->fEngine->AddFoundSensor(aEntry - deRT40, aAddress);
    fForm->ShowSensors(fForm->fEngine->FoundSensors());
}

void TLineWindowTest::SetSearch(int aFrom, int aTill, TDriverEntry aEntry) {
    Control<QLineEdit>("teAddressFrom")->setText(QString::number(aFrom));
    Control<QLineEdit>("teAddressTill")->setText(QString::number(aTill));
    Control<QComboBox>("cmbDriver")->setCurrentIndex(aEntry);
}

bool TLineWindowTest::SearchThroughWindow(int aFrom, int aTill, TDriverEntry aEntry) {
    SetSearch(aFrom, aTill, aEntry);
    // Counted before the start, so boxes from earlier steps do not end the wait: with one already
    // shown, it waits for the second.
    const std::size_t boxes = fBoxes->Shown.size();
    EXPECT_TRUE(Action("acSearchStart")->isEnabled());
    Action("acSearchStart")->trigger();
    return AwaitBoxes(boxes + 1);
}

bool TLineWindowTest::AwaitBoxes(std::size_t aCount) {
    return QTest::qWaitFor([this, aCount] { return fBoxes->Shown.size() >= aCount; }, kAwaitMs);
}

QString TLineWindowTest::SelectedEntry() const {
    const QList<QListWidgetItem*> selected = Control<QListWidget>("lbDevices")->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}
