// The line session without a line: what it posts, and what it knows after
// the engine's reports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "line_constants.h"
#include "line_format.h"
#include "line_messages.h"
#include "line_session.h"

namespace {

// Records each command as a line of text and numbers them as the engine does.
class TRecordedCommands final : public TLineCommands {
public:
    TLineCommandId OpenPort(const TPortOpening& aOpening) override {
        return Take("open " + aOpening.fPortName + " " + std::to_string(aOpening.fBaudRate));
    }
    TLineCommandId ClosePort() override { return Take("close"); }
    TLineCommandId ReopenPort(std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs) override {
        return Take("reopen " + std::to_string(aBaudRate) + " " + std::to_string(aReadTimeoutMs));
    }
    TLineCommandId StartSearch(std::int32_t, std::uint8_t aFrom, std::uint8_t aTill, std::uint32_t) override {
        return Take("search " + std::to_string(aFrom) + "-" + std::to_string(aTill));
    }
    TLineCommandId QuickSearch(std::int32_t, std::uint32_t) override { return Take("quick"); }
    TLineCommandId SetAddress(const TFoundSensor& aSensor, std::uint8_t aNewAddress) override {
        return Take("address " + std::to_string(aSensor.fAddress) + "->" + std::to_string(aNewAddress));
    }
    TLineCommandId PollCycle(const TFoundSensor& aSensor) override {
        return Take("poll " + std::to_string(aSensor.fAddress));
    }
    TLineCommandId SensorSetting(const TFoundSensor& aSensor, TSensorSettingKind aKind, std::uint32_t aValue) override {
        return Take("setting " + std::to_string(aKind) + " of " + std::to_string(aSensor.fAddress) + " " +
                    std::to_string(aValue));
    }
    TLineCommandId RestoreSensors(const TFoundSensors& aSensors) override {
        std::string text = "restore";
        for (const TFoundSensor& sensor : aSensors) text += " " + std::to_string(sensor.fAddress);
        return Take(text);
    }
    void StopSearch() override { fPosted.push_back("stop"); }
    void CancelAll() override { fPosted.push_back("cancel"); }

    std::vector<std::string> fPosted;
    TLineCommandId fLastId = 0;

private:
    TLineCommandId Take(std::string aText) {
        fPosted.push_back(std::move(aText));
        return ++fLastId;
    }
};

const TCustomInclinometerDevice* const kFamilyA = reinterpret_cast<const TCustomInclinometerDevice*>(0x10);
const TCustomInclinometerDevice* const kFamilyB = reinterpret_cast<const TCustomInclinometerDevice*>(0x20);

TFoundSensor Sensor(std::uint8_t aAddress, const TCustomInclinometerDevice* aFamily = kFamilyA) {
    return TFoundSensor{aAddress, aFamily, aFamily == kFamilyA ? "A" : "B"};
}

TPortOpenResult Opened(bool aOpened, std::uint32_t aBaudRate = 9600) {
    TPortOpenResult result;
    result.fOpened = aOpened;
    result.fPortName = "/dev/ttyS0";
    result.fPortNum = 1;
    result.fBaudRate = aBaudRate;
    return result;
}

class LineSession : public ::testing::Test {
protected:
    // The port opened through the session, and every command ended.
    void OpenPort() {
        const TLineCommandId id = fSession.OpenPort(TPortOpening{"/dev/ttyS0", 0, 9600, 500, 1000, {}});
        fSession.PortOpenDone(Opened(true));
        fSession.CommandEnded(id);
        fLine.fPosted.clear();
    }

    TRecordedCommands fLine;
    TLineSession fSession{fLine};
};

// A command is under way from its posting until its result is reported (as
// the operator sees it end) or, failing that, until the line ends it; an idle
// report that comes before a command posted after it had been sent is not
// rest.
TEST_F(LineSession, BusyFromPostingToEnd) {
    EXPECT_TRUE(fSession.May(laOpenPort));
    const TLineCommandId open = fSession.OpenPort(TPortOpening{"/dev/ttyS0", 0, 9600, 500, 1000, {}});
    EXPECT_TRUE(fSession.Busy());
    EXPECT_FALSE(fSession.Idle());
    EXPECT_FALSE(fSession.May(laOpenPort));
    fSession.CommandStarted(open, lckOpenPort);
    fSession.PortOpenDone(Opened(true));
    EXPECT_TRUE(fSession.PortOpen());
    EXPECT_FALSE(fSession.Busy()) << "its result ends it";
    fSession.CommandEnded(open);
    EXPECT_TRUE(fSession.LineIdle());
    EXPECT_TRUE(fSession.Idle());

    // A command that reports no result (a driver threw, or a cancel dropped
    // it) is under way until the line ends it.
    const TLineCommandId setting = fSession.SensorSetting(Sensor(1), sskSetFilter, 4);
    fSession.CommandStarted(setting, lckSensorSetting);
    EXPECT_TRUE(fSession.Busy());
    fSession.CommandEnded(setting);
    EXPECT_FALSE(fSession.Busy());

    // A close that a search serves between two probes ends with its own
    // report; the search with its own.
    const TLineCommandId search = fSession.StartSearch(-1, 1, 9, 150);
    const TLineCommandId close = fSession.ClosePort();
    fSession.CommandStarted(search, lckSearch);
    fSession.CommandStarted(close, lckClosePort);
    fSession.PortClosed(TPortCloseResult{true, "/dev/ttyS0", 1});
    fSession.CommandEnded(close);
    EXPECT_TRUE(fSession.Busy()) << "the search goes on";
    fSession.SearchFinished({});
    EXPECT_FALSE(fSession.Busy());
    fSession.CommandEnded(search);
    OpenPort();

    // Posted by a report's handler after the line had sent its idle report.
    const TLineCommandId quick = fSession.QuickSearch(-1, 150);
    EXPECT_FALSE(fSession.LineIdle());
    fSession.CommandEnded(quick);
    EXPECT_TRUE(fSession.LineIdle());

    // Poll cycles keep the line from rest, not the commands from running.
    const TLineCommandId poll = fSession.PollOne(Sensor(1), false);
    EXPECT_FALSE(fSession.Busy());
    EXPECT_FALSE(fSession.AtRest());
    fSession.CommandEnded(poll);
    EXPECT_TRUE(fSession.AtRest());
}

TEST_F(LineSession, PortStateFollowsReports) {
    OpenPort();
    const TLineCommandId close = fSession.ClosePort();
    EXPECT_TRUE(fSession.ClosePending());
    EXPECT_FALSE(fSession.May(laClosePort)) << "one close at a time";
    fSession.PortClosed(TPortCloseResult{true, "/dev/ttyS0", 1});
    fSession.CommandEnded(close);
    EXPECT_FALSE(fSession.PortOpen());
    EXPECT_FALSE(fSession.ClosePending());

    OpenPort();
    fSession.PortLost(TPortLostReport{});
    EXPECT_FALSE(fSession.PortOpen());
    TPortOpenResult back = Opened(true);
    back.fReopened = true;
    fSession.PortOpenDone(back);
    EXPECT_TRUE(fSession.PortOpen());
    EXPECT_TRUE(fSession.AtRest()) << "a lost port reopened by the line is no command of ours";
}

TEST_F(LineSession, SearchHoldsTheSensorsUntilItsEnd) {
    OpenPort();
    fSession.SetSensors({Sensor(7)});
    const TLineCommandId search = fSession.StartSearch(-1, 1, 5, 150);
    EXPECT_TRUE(fSession.Sensors().empty());
    EXPECT_TRUE(fSession.Searching());
    EXPECT_TRUE(fSession.May(laSearchStop));
    EXPECT_FALSE(fSession.May(laSensorControls));
    fSession.SearchFinished({Sensor(2), Sensor(4, kFamilyB)});
    fSession.CommandEnded(search);
    EXPECT_FALSE(fSession.Searching());
    EXPECT_EQ(fSession.Sensors(), (TFoundSensors{Sensor(2), Sensor(4, kFamilyB)}));
    EXPECT_EQ(fLine.fPosted, (std::vector<std::string>{"search 1-5"}));
}

TEST_F(LineSession, AddressChangeGivesTheSensorAsItIsNow) {
    OpenPort();
    TAddressChange change{Sensor(3), 9, crOK, crOK, {Sensor(9)}};
    EXPECT_EQ(fSession.AddressChangeDone(change), Sensor(9));
    EXPECT_EQ(fSession.Sensors(), TFoundSensors{Sensor(9)});
    change.fChanged = crNoAnswer;
    change.fSensors = {Sensor(3)};
    EXPECT_EQ(fSession.AddressChangeDone(change), Sensor(3));
}

// Every sensor in turn: each cycle posted when the one before has reported,
// in list order; the round ends at its end, when it may not go on, or when
// the port is no longer there for it.
TEST_F(LineSession, RoundPollsEverySensorInTurn) {
    OpenPort();
    fSession.SetSensors({Sensor(1), Sensor(2, kFamilyB), Sensor(3)});
    ASSERT_TRUE(fSession.StartRound(true));
    EXPECT_TRUE(fSession.PollPending());
    EXPECT_TRUE(fSession.PollInSeconds());
    EXPECT_EQ(fSession.Round().Current(), Sensor(1));
    EXPECT_TRUE(fSession.NextOfRound(true));
    EXPECT_EQ(fSession.Round().Current(), Sensor(2, kFamilyB));
    EXPECT_TRUE(fSession.NextOfRound(true));
    EXPECT_FALSE(fSession.NextOfRound(true)) << "every sensor had its cycle";
    EXPECT_FALSE(fSession.PollPending());
    EXPECT_FALSE(fSession.Round().On());
    EXPECT_EQ(fLine.fPosted, (std::vector<std::string>{"poll 1", "poll 2", "poll 3"}));

    struct TStopCase {
        const char* fWhy;
        std::function<void()> fBetween;
        bool fGoOn;
    };
    const TStopCase stops[] = {
        {"switched off", [] {}, false},
        {"a close asked for", [this] { fSession.ClosePort(); }, true},
        {"the port lost", [this] { fSession.PortLost(TPortLostReport{}); }, true},
    };
    for (const TStopCase& stop : stops) {
        fSession.PortClosed(TPortCloseResult{});  // what the case before left
        OpenPort();
        ASSERT_TRUE(fSession.StartRound(false)) << stop.fWhy;
        stop.fBetween();
        fLine.fPosted.clear();
        EXPECT_FALSE(fSession.NextOfRound(stop.fGoOn)) << stop.fWhy;
        EXPECT_FALSE(fSession.PollPending()) << stop.fWhy;
        EXPECT_TRUE(fLine.fPosted.empty()) << stop.fWhy;
    }

    OpenPort();
    fSession.SetSensors({});
    EXPECT_FALSE(fSession.StartRound(false)) << "no sensor to poll";
    EXPECT_FALSE(fSession.PollPending());
}

// After a speed change: the port reopened at the new speed as one command,
// then the sensor asked at that speed, once the port is open there.
TEST_F(LineSession, SpeedChangeReopensThenChecks) {
    OpenPort();
    const TFoundSensor sensor = Sensor(5, kFamilyB);
    const TLineCommandId reopen = fSession.ChangeSpeed(sensor, 19200, 1000);
    EXPECT_EQ(fLine.fPosted, (std::vector<std::string>{"reopen 19200 1000"}));
    EXPECT_TRUE(fSession.ClosePending());
    fSession.PortClosed(TPortCloseResult{true, "/dev/ttyS0", 1});
    EXPECT_FALSE(fSession.PortOpen());
    fSession.PortOpenDone(Opened(true, 19200));
    EXPECT_TRUE(fSession.PortOpen());
    EXPECT_EQ(fSession.CheckBaudRate(), 19200u);
    EXPECT_EQ(fLine.fPosted.back(), "setting " + std::to_string(sskCheck) + " of 5 0");
    fSession.CommandEnded(reopen);
    EXPECT_TRUE(fSession.Busy()) << "the check is under way";

    // A reopening that fails asks nothing, then or at a later opening.
    fLine.fPosted.clear();
    fSession.ChangeSpeed(sensor, 38400, 1000);
    fSession.PortClosed(TPortCloseResult{true, "/dev/ttyS0", 1});
    fSession.PortOpenDone(Opened(false, 38400));
    fSession.PortOpenDone(Opened(true, 38400));
    EXPECT_EQ(fLine.fPosted, (std::vector<std::string>{"reopen 38400 1000"}));
}

// What a family lacks is known per family, told once, the get and the set
// of the zero mode as one; factory settings take the sensor off the list.
TEST_F(LineSession, LackingOperationsAndFactorySettings) {
    OpenPort();
    const TFoundSensor a1 = Sensor(1);
    const TFoundSensor a2 = Sensor(2);
    const TFoundSensor b3 = Sensor(3, kFamilyB);
    fSession.SetSensors({a1, a2, b3});
    TSensorSetting setting{a1, sskGetZeroMode, 0, crNotImplemented, szmAbsolute};
    EXPECT_EQ(fSession.SensorSettingDone(setting), TLineSession::snLacking);
    EXPECT_TRUE(fSession.Lacks(a2, sskSetZeroMode)) << "the whole family, set and get alike";
    EXPECT_FALSE(fSession.Lacks(b3, sskSetZeroMode));
    EXPECT_FALSE(fSession.Lacks(a1, sskSetFilter));
    setting.fKind = sskSetZeroMode;
    setting.fSensor = a2;
    EXPECT_EQ(fSession.SensorSettingDone(setting), TLineSession::snLackingKnown);
    // An answer check that is not implemented is its result, not a lack.
    EXPECT_EQ(fSession.SensorSettingDone(TSensorSetting{b3, sskCheck, 0, crNotImplemented, szmAbsolute}),
              TLineSession::snResult);
    EXPECT_FALSE(fSession.Lacks(b3, sskCheck));

    EXPECT_EQ(fSession.SensorSettingDone(TSensorSetting{b3, sskFactoryReset, 0, crNoAnswer, szmAbsolute}),
              TLineSession::snResult);
    EXPECT_EQ(fSession.Sensors().size(), 3u) << "a failed reset leaves the sensor where it was";
    fSession.SensorSettingDone(TSensorSetting{b3, sskFactoryReset, 0, crOK, szmAbsolute});
    EXPECT_EQ(fSession.Sensors(), (TFoundSensors{a1, a2}));
}

// A command that a cancel dropped before it began takes back what posting it
// began: no search, no close, no speed check stays pending.
TEST_F(LineSession, DroppedCommandsTakeBackTheirState) {
    OpenPort();
    const TLineCommandId search = fSession.StartSearch(-1, 1, 9, 150);
    const TLineCommandId close = fSession.ClosePort();
    fSession.CommandEnded(search, lckSearch, lceDropped);
    fSession.CommandEnded(close, lckClosePort, lceDropped);
    EXPECT_FALSE(fSession.Searching());
    EXPECT_FALSE(fSession.ClosePending());
    EXPECT_TRUE(fSession.PortOpen());
    EXPECT_TRUE(fSession.AtRest());

    const TLineCommandId reopen = fSession.ChangeSpeed(Sensor(4), 19200, 1000);
    fSession.CommandEnded(reopen, lckReopenPort, lceDropped);
    EXPECT_FALSE(fSession.ClosePending());
    fLine.fPosted.clear();
    fSession.PortOpenDone(Opened(true, 19200));
    EXPECT_TRUE(fLine.fPosted.empty()) << "no check for a reopening that never ran";
}

// Which poll cycle reported its reading: a failure after it (the temperature
// read threw) is told from a failure that reported nothing.
TEST_F(LineSession, PollCycleReportedIsTheCycleUnderWay) {
    OpenPort();
    const TLineCommandId first = fSession.PollOne(Sensor(1), false);
    const TLineCommandId second = fSession.PollOne(Sensor(2), false);
    fSession.CommandStarted(first, lckPollCycle);
    EXPECT_FALSE(fSession.PollCycleReported(first));
    fSession.PollCycleDone();
    EXPECT_TRUE(fSession.PollCycleReported(first));
    fSession.CommandEnded(first, lckPollCycle, lceRan);
    fSession.CommandStarted(second, lckPollCycle);
    EXPECT_FALSE(fSession.PollCycleReported(second));
}

// Telling an adapter's latency timer once a session, per port.
TEST_F(LineSession, LatencyNoteOncePerPort) {
    EXPECT_TRUE(fSession.FirstLatencyNote("/dev/ttyUSB0"));
    EXPECT_FALSE(fSession.FirstLatencyNote("/dev/ttyUSB0"));
    EXPECT_TRUE(fSession.FirstLatencyNote("/dev/ttyUSB1"));
}

}  // namespace

// The search at every speed: each step posted as the one before is reported,
// the reopenings its own, and at the end the sensors of the speed the port
// is left at, given back to the line.
TEST_F(LineSession, SpeedSearchPostsEachStepAndEndsWithTheSensorsOfTheSpeedLeftAt) {
    OpenPort();
    fSession.StartSpeedSearch({swQuick, -1, 1, 255, 20});
    EXPECT_TRUE(fSession.Searching());
    EXPECT_TRUE(fSession.May(laSearchStop));
    const std::map<std::uint32_t, TFoundSensors> found{{19200, {Sensor(2, kFamilyB)}}, {38400, {Sensor(1)}}};
    std::vector<std::string> expected;
    for (const std::uint32_t speed : kLineBaudRates) {
        expected.insert(expected.end(), {"reopen " + std::to_string(speed) + " 20", "quick"});
        EXPECT_TRUE(fSession.PortClosed({true, "/dev/ttyS0", 1}));
        EXPECT_TRUE(fSession.PortOpenDone(Opened(true, speed)));
        EXPECT_EQ(fSession.TakeSpeedSearchLines(),
                  std::vector<std::string>{FormatLine(line_messages::kSweepSpeed, {speed})});
        EXPECT_EQ(SearchFoundLines(TLineWords(), fSession.SpeedSearch(), Sensor(3)),
                  std::vector<std::string>{FormatLine(line_messages::kSweepFound, {3, speed, "A"})});
        const auto at = found.find(speed);
        fSession.QuickSearchFinished(at == found.end() ? TFoundSensors{} : at->second);
        EXPECT_TRUE(fSession.Searching());
    }
    expected.push_back("reopen 19200 20");
    EXPECT_TRUE(fSession.PortClosed({true, "/dev/ttyS0", 1}));
    EXPECT_FALSE(fSession.TakeSpeedSearchEnd());
    EXPECT_TRUE(fSession.PortOpenDone(Opened(true, 19200)));
    expected.push_back("restore 2");
    EXPECT_EQ(fLine.fPosted, expected);
    EXPECT_FALSE(fSession.Searching());
    EXPECT_EQ(fSession.Sensors(), TFoundSensors{Sensor(2, kFamilyB)});
    EXPECT_TRUE(fSession.TakeSpeedSearchEnd());
    EXPECT_FALSE(fSession.TakeSpeedSearchEnd());
    EXPECT_EQ(fSession.TakeSpeedSearchLines(),
              std::vector<std::string>{
                  FormatLine(line_messages::kSweepManySpeeds, {"19200 бод (#2 B), 38400 бод (#1 A)", 19200})});
    // The port's reports are the port's own again, and so are the lines of a find.
    EXPECT_EQ(SearchFoundLines(TLineWords(), fSession.SpeedSearch(), Sensor(3)), TLineWords().SearchFound(Sensor(3)));
    EXPECT_FALSE(fSession.PortClosed({true, "/dev/ttyS0", 1}));
}

// A stop ends the range search under way and searches no further speed; a
// close asked for meanwhile, or a cancel, ends it where it is.
TEST_F(LineSession, SpeedSearchStopCloseAndCancel) {
    {
        SCOPED_TRACE("stop");
        OpenPort();
        fSession.PortOpenDone(Opened(true, 2400));
        fSession.StartSpeedSearch({swRange, 0, 1, 9, 20});
        fSession.StopSearch();
        fSession.SearchFinished({Sensor(4)});
        EXPECT_EQ(fLine.fPosted, (std::vector<std::string>{"search 1-9", "stop"}));
        EXPECT_FALSE(fSession.Searching());
        EXPECT_EQ(fSession.Sensors(), TFoundSensors{Sensor(4)});
        EXPECT_EQ(fSession.SpeedSearch().LeftAt(), 2400u);
    }
    {
        SCOPED_TRACE("a close asked for during a reopening");
        fLine.fPosted.clear();
        fSession.StartSpeedSearch({swRange, 0, 1, 9, 20});  // at 2400
        fSession.SearchFinished({});
        fSession.PortClosed({true, "/dev/ttyS0", 1});
        fSession.ClosePort();
        EXPECT_FALSE(fSession.PortOpenDone(Opened(true, 4800)) && fSession.SpeedSearch().On());
        EXPECT_EQ(fLine.fPosted, (std::vector<std::string>{"search 1-9", "reopen 4800 20", "close"}));
        EXPECT_EQ(fSession.SpeedSearch().End(), swePortClosed);
        EXPECT_FALSE(fSession.Searching());
    }
    {
        SCOPED_TRACE("cancel during a reopening");
        fLine.fPosted.clear();
        OpenPort();
        fSession.StartSpeedSearch({swQuick, 0, 1, 9, 20});
        fSession.CancelAll();
        EXPECT_FALSE(fSession.Searching());
        fSession.PortClosed({true, "/dev/ttyS0", 1});
        EXPECT_FALSE(fSession.PortOpenDone(Opened(true, 2400)));
        EXPECT_EQ(fLine.fPosted, (std::vector<std::string>{"reopen 2400 20", "cancel"}));
    }
}
