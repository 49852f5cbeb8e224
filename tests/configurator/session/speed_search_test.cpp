// The search at every line speed without a line: the steps it asks for as
// the line reports, where it leaves the port, and its log lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "line_constants.h"
#include "line_format.h"
#include "line_messages.h"
#include "line_session.h"
#include "speed_search.h"

namespace {

namespace lm = line_messages;

const TCustomInclinometerDevice* const kZLT = reinterpret_cast<const TCustomInclinometerDevice*>(0x10);
const TCustomInclinometerDevice* const kRT40 = reinterpret_cast<const TCustomInclinometerDevice*>(0x20);
const TFoundSensor kZLT2{2, kZLT, "ZLT"};
const TFoundSensor kZLT5{5, kZLT, "ZLT"};
const TFoundSensor kRT401{1, kRT40, "RT40"};

// A line that answers each step at once: a reopening opens unless the speed
// is in fFailAt, a search finds what fSensors holds at the speed. The
// operator stops during the search (or the reopening) at fStopAt; the port
// closes under the search at fCloseAt.
struct TLine {
    std::map<std::uint32_t, TFoundSensors> fSensors;
    std::uint32_t fStopAt = 0;
    std::uint32_t fStopInReopenAt = 0;
    std::uint32_t fFailAt = 0;
    std::uint32_t fCloseAt = 0;
};

// Runs a search from aPortBaudRate on aLine; the steps as text.
std::vector<std::string> RunOn(TSpeedSearch& aSearch, const TLine& aLine, std::uint32_t aPortBaudRate) {
    std::vector<std::string> trace;
    TSweepStep step = aSearch.Start({swRange, -1, 1, 255, 20}, aPortBaudRate);
    while (step.fKind == swsReopen || step.fKind == swsSearch) {
        const std::uint32_t speed = step.fBaudRate;
        if (step.fKind == swsReopen) {
            trace.push_back("reopen " + std::to_string(speed));
            if (speed == aLine.fStopInReopenAt) aSearch.Stop();
            step = aSearch.PortReopened(speed != aLine.fFailAt);
        } else {
            trace.push_back("search " + std::to_string(speed));
            if (speed == aLine.fStopAt) aSearch.Stop();
            const auto found = aLine.fSensors.find(speed);
            step = aSearch.SearchEnded(found == aLine.fSensors.end() ? TFoundSensors{} : found->second,
                                       speed != aLine.fCloseAt);
        }
    }
    if (step.fKind == swsEnd) trace.push_back(step.fRestore ? "end, restore" : "end");
    return trace;
}

// The steps through every speed from aFirst (reopening at each but the first
// when aFirstOpen), up to aLast.
std::vector<std::string> Through(std::uint32_t aFirst, std::uint32_t aLast, bool aFirstOpen = false) {
    std::vector<std::string> trace;
    bool on = false;
    for (const std::uint32_t speed : kLineBaudRates) {
        on = on || speed == aFirst;
        if (!on) continue;
        if (!(aFirstOpen && speed == aFirst)) trace.push_back("reopen " + std::to_string(speed));
        trace.push_back("search " + std::to_string(speed));
        if (speed == aLast) break;
    }
    return trace;
}

std::vector<std::string> Then(std::vector<std::string> aTrace, std::initializer_list<std::string> aMore) {
    aTrace.insert(aTrace.end(), aMore);
    return aTrace;
}

TEST(SpeedSearch, StepsThroughEverySpeedAndLeavesThePortAtTheFirstWithSensors) {
    struct TCase {
        const char* fWhat;
        TLine fLine;
        std::uint32_t fPortBaudRate;
        std::vector<std::string> fTrace;
        TSweepEnd fEnd;
        std::uint32_t fLeftAt;  // with sweDone
        TFoundSensors fLeft;
        std::vector<TSpeedFind> fFinds;
        std::string fEndLine;
    };
    const std::string many =
        FormatLine(lm::kSweepManySpeeds, {"19200 бод (#2 ZLT, #5 ZLT), 38400 бод (#1 RT40)", 19200});
    const TCase cases[] = {
        {"two speeds with sensors: back to the first, whose sensors the line takes again",
         {.fSensors = {{19200, {kZLT2, kZLT5}}, {38400, {kRT401}}}},
         9600,
         Then(Through(2400, 115200), {"reopen 19200", "end, restore"}),
         sweDone,
         19200,
         {kZLT2, kZLT5},
         {{kZLT2, 19200}, {kZLT5, 19200}, {kRT401, 38400}},
         many},
        {"open at the first speed: searched there at once; nothing anywhere: back where it began",
         {.fSensors = {}},
         2400,
         Then(Through(2400, 115200, true), {"reopen 2400", "end"}),
         sweDone,
         2400,
         {},
         {},
         FormatLine(lm::kSweepNone, {2400})},
        {"sensors at the last speed only: the port stays there, and so do its sensors",
         {.fSensors = {{115200, {kRT401}}}},
         9600,
         Then(Through(2400, 115200), {"end"}),
         sweDone,
         115200,
         {kRT401},
         {{kRT401, 115200}},
         FormatLine(lm::kSweepOneSpeed, {115200})},
        {"a stop during the search at 4800: no further speed, back to what 2400 found",
         {.fSensors = {{2400, {kZLT2}}, {4800, {kRT401}}}, .fStopAt = 4800},
         9600,
         Then(Through(2400, 4800), {"reopen 2400", "end, restore"}),
         sweDone,
         2400,
         {kZLT2},
         {{kZLT2, 2400}, {kRT401, 4800}},
         FormatLine(lm::kSweepManySpeeds, {"2400 бод (#2 ZLT), 4800 бод (#1 RT40)", 2400})},
        {"a stop during a reopening: nothing searched there, back to the speed it began at",
         {.fSensors = {}, .fStopInReopenAt = 4800},
         9600,
         Then(Through(2400, 2400), {"reopen 4800", "reopen 9600", "end"}),
         sweDone,
         9600,
         {},
         {},
         FormatLine(lm::kSweepNone, {9600})},
        {"a stop in the search at the speed to go back to: no reopening",
         {.fSensors = {{4800, {kZLT2}}}, .fStopAt = 4800},
         9600,
         Then(Through(2400, 4800), {"end"}),
         sweDone,
         4800,
         {kZLT2},
         {{kZLT2, 4800}},
         FormatLine(lm::kSweepOneSpeed, {4800})},
        {"the port closed under the search at 9600: it ends there, keeping what it found",
         {.fSensors = {{9600, {kZLT2}}}, .fCloseAt = 9600},
         19200,
         Then(Through(2400, 9600), {"end"}),
         swePortClosed,
         0,
         {},
         {{kZLT2, 9600}},
         lm::kSweepPortClosed},
        {"a reopening that fails ends it",
         {.fSensors = {{2400, {kZLT2}}}, .fFailAt = 4800},
         9600,
         Then(Through(2400, 2400), {"reopen 4800", "end"}),
         swePortClosed,
         0,
         {},
         {{kZLT2, 2400}},
         lm::kSweepPortClosed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        TSpeedSearch search;
        EXPECT_EQ(RunOn(search, c.fLine, c.fPortBaudRate), c.fTrace);
        EXPECT_TRUE(search.Ended());
        EXPECT_EQ(search.End(), c.fEnd);
        if (c.fEnd == sweDone) {
            EXPECT_EQ(search.LeftAt(), c.fLeftAt);
        }
        EXPECT_EQ(search.SensorsLeft(), c.fLeft);
        EXPECT_EQ(search.Finds(), c.fFinds);
        EXPECT_EQ(search.EndLines(), std::vector<std::string>{c.fEndLine});
    }
}

TEST(SpeedSearch, ReportsOutOfTurnAndAfterACancelTakeNoStep) {
    TSpeedSearch search;
    ASSERT_EQ(search.Start({swQuick, -1, 1, 255, 20}, 9600), (TSweepStep{swsReopen, 2400}));
    EXPECT_TRUE(search.Reopening());
    // A search's end while the port is being reopened is not the search's.
    EXPECT_EQ(search.SearchEnded({kZLT2}, true), TSweepStep{});
    EXPECT_EQ(search.PortReopened(true), (TSweepStep{swsSearch, 2400}));
    EXPECT_EQ(search.FoundLines(2, "ZLT"), std::vector<std::string>{FormatLine(lm::kSweepFound, {2, 2400, "ZLT"})});
    EXPECT_EQ(search.SpeedLines(), std::vector<std::string>{FormatLine(lm::kSweepSpeed, {2400})});
    search.Cancel();
    EXPECT_EQ(search.End(), sweCancelled);
    EXPECT_FALSE(search.On());
    EXPECT_EQ(search.SearchEnded({kZLT2}, true), TSweepStep{});
    EXPECT_TRUE(search.Finds().empty());
    EXPECT_TRUE(search.EndLines().empty());
}

}  // namespace
