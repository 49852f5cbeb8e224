// The selected sensor's settings area and polling every found sensor, with
// scripted sensors: the area stays silent until it is switched on, the
// window's enabling rules, the two polling modes, and a driver that throws
// in the middle of a round.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "ui_test_support.h"

namespace {

// Notes every settings call; the zero mode is relative. A call can be held
// until the test lets it go, and the Y reading of one address throws.
class TSettingsDevice final : public TCustomInclinometerDevice {
public:
    TSettingsDevice() { fDeviceName = "Датчик-Н"; }

    TCommandResult GetSensorZeroMode(std::uint8_t aAddress, TSensorZeroMode& aZeroMode) override {
        Note(QStringLiteral("zero?%1").arg(aAddress));
        aZeroMode = szmRelative;
        return crOK;
    }
    TCommandResult SetSensorFilterConstant(std::uint8_t aAddress, std::uint8_t aValue) override {
        Note(QStringLiteral("filter%1=%2").arg(aAddress).arg(aValue));
        return crOK;
    }
    TCommandResult GetSensorAngleX(std::uint8_t, double& aAngleX) override {
        aAngleX = 1.0;
        return crOK;
    }
    TCommandResult GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) override {
        if (aAddress == fThrowAt) throw std::runtime_error("сбой драйвера");
        aAngleY = 2.0;
        return crOK;
    }
    TCommandResult GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) override {
        if (aAddress == fThrowTemperatureAt) throw std::runtime_error("сбой драйвера");
        aTempX = aTempY = 20.0;
        return crOK;
    }

    void Hold() {
        std::lock_guard<std::mutex> guard(fLock);
        fHeld = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fHeld = false;
        }
        fChanged.notify_all();
    }
    QStringList Calls() {
        std::lock_guard<std::mutex> guard(fLock);
        return fCalls;
    }

    std::uint8_t fThrowAt = 0;
    std::uint8_t fThrowTemperatureAt = 0;

private:
    void Note(const QString& aCall) {
        std::unique_lock<std::mutex> lock(fLock);
        fCalls.push_back(aCall);
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return !fHeld; });
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    bool fHeld = false;
    QStringList fCalls;
};

class FormSettingsTest : public TWindowTest {
protected:
    // The port open, sensors at 5 and 6 listed, the first selected.
    void Ready() {
        ShowForm();
        OpenPortThroughWindow(fLine.SlavePath());
        AddFoundSensor(5, fDevice);
        AddFoundSensor(6, fDevice);
        Control<QListWidget>("lbDevices")->setCurrentRow(0);
        ASSERT_TRUE(AwaitLine());
    }

    TPseudoTerminal fLine;
    TSettingsDevice fDevice;  // outlives the window
};

}  // namespace

TEST_F(FormSettingsTest, TheAreaAsksNothingUntilSwitchedOnThenShowsTheSelectedSensorsZeroMode) {
    Ready();
    auto* area = Control<QGroupBox>("gbSensorSettings");
    EXPECT_FALSE(area->isChecked());
    EXPECT_FALSE(Control<QPushButton>("btnSetFilter")->isEnabled());
    Control<QListWidget>("lbDevices")->setCurrentRow(1);
    ASSERT_TRUE(AwaitLine());
    EXPECT_TRUE(fDevice.Calls().isEmpty()) << "nothing new on the line while the area is off";
    EXPECT_TRUE(LogLines().filter(QStringLiteral("режим")).isEmpty());

    area->setChecked(true);
    ASSERT_TRUE(AwaitLine());
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(fDevice.Calls(), QStringList({"zero?6", "zero?5"}));
    EXPECT_EQ(Control<QComboBox>("cmbZeroMode")->currentText(), QStringLiteral("Относительный"));
    EXPECT_TRUE(Control<QPushButton>("btnSetFilter")->isEnabled());
}

TEST_F(FormSettingsTest, TheSettingsFollowTheWindowsEnablingRules) {
    Ready();
    Control<QGroupBox>("gbSensorSettings")->setChecked(true);
    ASSERT_TRUE(AwaitLine());
    auto* filter = Control<QPushButton>("btnSetFilter");
    ASSERT_TRUE(filter->isEnabled());

    // While a command is on the line, every setting waits.
    fDevice.Hold();
    filter->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return fDevice.Calls().size() == 2; }, 10000));
    for (const char* button :
         {"btnSetZeroMode", "btnSetSensorBaudRate", "btnSetFilter", "btnSaveSettings", "btnFactorySettings"})
        EXPECT_FALSE(Control<QPushButton>(button)->isEnabled()) << button;
    filter->click();  // a disabled button posts nothing
    fDevice.Release();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(fDevice.Calls(), QStringList({"zero?5", "filter5=10"}));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Для датчика #5 [Датчик-Н] установлена постоянная фильтра 10."));

    struct State {
        const char* Name;
        std::function<void()> Enter;
        std::function<void()> Leave;
    };
    auto* one = Control<QCheckBox>("cbRequest");
    auto* all = Control<QCheckBox>("cbRequestAll");
    const State states[] = {
        {"polling the selected sensor", [one] { one->setChecked(true); }, [one] { one->setChecked(false); }},
        {"polling every sensor", [all] { all->setChecked(true); }, [all] { all->setChecked(false); }},
        {"no sensor selected", [this] { Control<QListWidget>("lbDevices")->clearSelection(); },
         [this] { Control<QListWidget>("lbDevices")->setCurrentRow(0); }},
        {"the port closed", [this] { Action("acClosePort")->trigger(); },
         [this] { OpenPortThroughWindow(fLine.SlavePath()); }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.Name);
        state.Enter();
        ASSERT_TRUE(AwaitLine());
        EXPECT_FALSE(filter->isEnabled());
        state.Leave();
        ASSERT_TRUE(AwaitLine());
        EXPECT_TRUE(filter->isEnabled());
    }
}

TEST_F(FormSettingsTest, ThePollingModesExcludeEachOther) {
    Ready();
    auto* one = Control<QCheckBox>("cbRequest");
    auto* all = Control<QCheckBox>("cbRequestAll");
    one->setChecked(true);
    all->setChecked(true);
    EXPECT_FALSE(one->isChecked());
    one->setChecked(true);
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(Action("acSetAddress")->isEnabled());
}

// A driver that throws inside a cycle of the round: after the Y angle (no
// reading reported) or inside the temperature read (the reading came first).
// The failure is the thrower's alone, and the round goes on with the next
// sensor once.
TEST_F(FormSettingsTest, ADriverThatThrowsInARoundCountsAFailureAndTheRoundGoesOn) {
    struct TThrowCase {
        const char* fWhere;
        std::uint8_t TSettingsDevice::*fAt;
        const char* fFirstX;  // the first sensor's X as the table shows it
    };
    const TThrowCase cases[] = {
        {"in the Y angle", &TSettingsDevice::fThrowAt, ""},
        {"in the temperature read", &TSettingsDevice::fThrowTemperatureAt, "1"},
    };
    for (const TThrowCase& where : cases) {
        SCOPED_TRACE(where.fWhere);
        fDevice.fThrowAt = fDevice.fThrowTemperatureAt = 0;
        Ready();
        fDevice.*where.fAt = 5;
        fBoxes->Shown.clear();
        Control<QCheckBox>("cbRequestAll")->setChecked(true);
        fForm->Poll().PollSelectedSensor();
        auto* table = Control<QTableWidget>("sgSensors");
        ASSERT_TRUE(QTest::qWaitFor([table] { return !table->item(1, 6)->text().isEmpty(); }, 10000));
        Control<QCheckBox>("cbRequestAll")->setChecked(false);
        ASSERT_TRUE(AwaitLine());
        EXPECT_EQ(table->item(0, 7)->text(), QStringLiteral("1"));
        EXPECT_EQ(table->item(0, 2)->text(), QString::fromUtf8(where.fFirstX));
        EXPECT_EQ(table->item(1, 7)->text(), QStringLiteral("0")) << "the next sensor read well";
        EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("1"));
        ASSERT_EQ(fBoxes->Shown.size(), 1u);
        EXPECT_EQ(fBoxes->Shown[0].Text, QStringLiteral("сбой драйвера"));
        EXPECT_EQ(LogLines().filter(QStringLiteral("#6.")).size(), 1) << "the next sensor read once";
        EXPECT_TRUE(fForm->tmGetData->isActive()) << "the next round is due a second after this one";
        DestroyForm();
    }
}
