// The port's commands on the simulated line: reopening the port at a new
// speed as one command, and the end of a command that the loss of its port
// cut short.
#include <string>

#include "engine_line_fixture.h"

namespace {

using linesim::sfRT40;

class LineEnginePortTest : public LineEngineOnLineTest {
protected:
    // Starts anew with another line and engine (the engine goes first).
    void Restart(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors,
                 const std::string& aLinkPath = {}) {
        fEngine.reset();
        fLine.reset();
        fJournal.Clear();
        fIdles = 0;
        StartLine(aSensors, aLinkPath);
    }
};

constexpr std::uint32_t kNewBaudRate = 19200;

TEST_F(LineEnginePortTest, ReopenPortOpensTheSamePortAtTheNewSpeedWithItsExchangeAndDelay) {
    struct TCase {
        const char* fWhat;
        bool fByLink;  // opened by a link's name rather than the line's own path
        bool fFast;
        std::int32_t fDelayMs;
    };
    const TCase cases[] = {
        {"classic, opened by the line's own path", false, false, kDelayMs},
        {"fast, opened by a link's name", true, true, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        const std::string link = c.fByLink ? LinkPath("reopen") : std::string();
        Restart({{sfRT40, 3}}, link);
        const std::string name = c.fByLink ? link : fLine->ClientPath();
        OpenLine(name, c.fDelayMs, {.fFastExchange = c.fFast});
        const TFoundSensors found = Search(kRT40Driver, 3, 3);
        ASSERT_EQ(found.size(), 1u);
        fEngine->SensorSetting(found[0], sskSetBaudRate, kNewBaudRate);
        ASSERT_TRUE(AwaitIdle());
        ASSERT_EQ(fListener.Settings().back().fResult, crOK);
        const std::int32_t delay = fEngine->Transport().DelayBeforeRead();
        fJournal.Clear();
        fIdles = 0;

        const TLineCommandId id = fEngine->ReopenPort(kNewBaudRate, 1000);
        ASSERT_TRUE(AwaitIdle());
        // What a close and an open would report, as one command.
        EXPECT_EQ(fJournal.Entries(), (TEntries{"start reopen", "close " + name,
                                                "open " + name + " " + std::to_string(kNewBaudRate), "idle"}));
        EXPECT_EQ(fListener.EndedIds().back(), id);
        const TPortOpenResult opened = fListener.Opens().back();
        EXPECT_TRUE(opened.fOpened);
        EXPECT_FALSE(opened.fReopened) << "that is for a lost port";
        EXPECT_EQ(int(opened.fError.fCause), int(pocNone));
        const TComPortDeviceTransport& transport = fEngine->Transport();
        EXPECT_TRUE(transport.PortOpened());
        EXPECT_EQ(transport.PortName(), name);
        EXPECT_EQ(transport.BaudRate(), kNewBaudRate);
        EXPECT_EQ(transport.FastExchange(), c.fFast);
        EXPECT_EQ(transport.DelayBeforeRead(), delay);
        EXPECT_EQ(delay, c.fDelayMs);

        // The sensor answers there, at its new speed.
        fEngine->SensorSetting(found[0], sskCheck);
        ASSERT_TRUE(AwaitIdle());
        EXPECT_EQ(fListener.Settings().back().fResult, crOK);
    }
}

TEST_F(LineEnginePortTest, ReopenPortWithNoPortOpenOpensNothing) {
    struct TCase {
        const char* fWhat;
        bool fOpenAndClose;  // a port was open before and has been closed
    };
    const TCase cases[] = {
        {"none opened yet", false},
        {"the port closed before", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        Restart({{sfRT40, 3}});
        if (c.fOpenAndClose) {
            OpenLine({});
            fEngine->ClosePort();
            ASSERT_TRUE(AwaitIdle());
            fJournal.Clear();
            fIdles = 0;
        }
        fEngine->ReopenPort(kNewBaudRate, 1000);
        ASSERT_TRUE(AwaitIdle());
        EXPECT_EQ(fJournal.Entries(),
                  (TEntries{"start reopen", "close nothing", "open failed " + std::to_string(pocMissing), "idle"}));
        const TPortOpenResult failed = fListener.Opens().back();
        EXPECT_FALSE(failed.fOpened);
        EXPECT_FALSE(failed.fReopened);
        EXPECT_EQ(failed.fPortName, "");
        EXPECT_EQ(failed.fPortNum, 0);
        EXPECT_EQ(failed.fBaudRate, kNewBaudRate);
        EXPECT_FALSE(fEngine->Transport().PortOpened());
    }
}

TEST_F(LineEnginePortTest, ACommandCutShortByALostPortEndsAfterTheLossIsTold) {
    const std::string link = LinkPath("lost-end");
    StartLine({{sfRT40, 2}}, link);
    OpenLine(link);
    const TFoundSensors found = Search(kRT40Driver, 2, 2);
    ASSERT_EQ(found.size(), 1u);
    fJournal.Clear();
    fIdles = 0;
    fListener.JournalEnds();

    fLine.reset();  // the adapter is pulled
    fEngine->PollCycle(found[0]);
    ASSERT_TRUE(AwaitIdle());
    // The lost port is no open port to reopen.
    fEngine->ReopenPort(kNewBaudRate, 1000);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(fJournal.Entries(),
              (TEntries{"start poll", "lost " + link, "end poll ran", "idle", "start reopen", "close nothing",
                        "open failed " + std::to_string(pocMissing), "end reopen ran", "idle"}));
}

}  // namespace
