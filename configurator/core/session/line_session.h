// The line session: what a client of the line engine knows of its line, kept
// in one place for the window and tarvel-cli alike. It posts the clients'
// commands, follows the engine's reports and answers what may run now
// (line_rules.h): the port's state, the commands under way, the found
// sensors as the client shows them, what each sensor family lacks, the round
// that polls every sensor in turn, the check that follows a change of a
// sensor's speed and the search at every line speed (speed_search.h), whose
// steps it posts.
//
// A session lives on one thread, the client's: the engine reports on its own
// thread, and the client hands each report to the session on its thread (the
// window through queued calls, tarvel-cli under its lock), in the order the
// engine made them. It does no I/O and writes no text: the log's words are
// in line_words.h (the search at every speed's in speed_search.h; the
// session keeps them for the client to take).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "line_commands.h"
#include "line_engine.h"
#include "line_rules.h"
#include "port_log_name.h"
#include "poll_round.h"
#include "speed_search.h"

class TLineSession {
public:
    // aLanguage: that of the search's lines (TakeSpeedSearchLines).
    explicit TLineSession(TLineCommands& aLine, TUiLanguage aLanguage = TUiLanguage::ru)
        : fLine(aLine), fLanguage(aLanguage) {}
    TLineSession(const TLineSession&) = delete;
    TLineSession& operator=(const TLineSession&) = delete;

    // --- What the session knows ----------------------------------------------

    // The state that the enabling rules read.
    TLineState State() const;
    // Whether aAction may run now, with what the controls add.
    bool May(TLineAction aAction, const TActionInputs& aInputs = {}) const {
        return LineActionAllowed(State(), aAction, aInputs);
    }
    bool PortOpen() const { return fPortOpen; }
    // The port as the transport last showed it (after an opening, failed or not).
    const std::string& PortName() const { return fPortName; }
    std::int32_t PortNum() const { return fPortNum; }
    // The port as the log names it ("COMn" on Windows, the path elsewhere).
    std::string PortLogName() const { return ::PortLogName(fPortNum, fPortName); }
    bool ClosePending() const { return fClosePending; }
    bool Searching() const { return fSearching; }
    // A command other than a poll cycle is queued or under way: posted, and
    // neither its result nor its end reported yet.
    bool Busy() const { return !fCommands.empty(); }
    // Every command posted has ended.
    bool AtRest() const { return fCommands.empty() && fPollCycles.empty(); }
    // The line has reported falling idle since the last command was posted,
    // with every command ended.
    bool Idle() const { return fIdle; }
    // The operator has polling switched on (either way); the enabling rules
    // hold the sensor's commands back meanwhile.
    void SetPollingOn(bool aOn) { fPollingOn = aOn; }
    bool PollingOn() const { return fPollingOn; }

    // The found sensors, as the client lists them (the order of finding).
    const TFoundSensors& Sensors() const { return fSensors; }
    void SetSensors(TFoundSensors aSensors) { fSensors = std::move(aSensors); }
    // Whether the family of aSensor lacks the operation aKind (its driver
    // answered crNotImplemented); the get and the set of the zero mode are
    // one operation.
    bool Lacks(const TFoundSensor& aSensor, TSensorSettingKind aKind) const;
    // Whether the log has yet to tell of aPort's adapter latency timer (once
    // a session): true the first time for each port.
    bool FirstLatencyNote(const std::string& aPort) { return fLatencyTold.insert(aPort).second; }

    // --- Commands -----------------------------------------------------------------
    // Each is posted as asked; the client checks May first.

    TLineCommandId OpenPort(const TPortOpening& aOpening);
    // A close asked for is pending until the line reports it.
    TLineCommandId ClosePort();
    // Empties the found sensors; the session is searching until the search's
    // end is reported.
    TLineCommandId StartSearch(std::int32_t aDriverIndex, std::uint8_t aFrom, std::uint8_t aTill,
                               std::uint32_t aReadTimeoutMs);
    // Seen between two addresses; a search at every speed searches no
    // further speed.
    void StopSearch();
    // Empties the found sensors.
    TLineCommandId QuickSearch(std::int32_t aDriverIndex, std::uint32_t aReadTimeoutMs);
    TLineCommandId SetAddress(const TFoundSensor& aSensor, std::uint8_t aNewAddress);
    TLineCommandId SensorSetting(const TFoundSensor& aSensor, TSensorSettingKind aKind, std::uint32_t aValue = 0);
    // After the sensor's speed was changed to aBaudRate: the port reopened at
    // that speed (the close is pending meanwhile), then, once it is open, the
    // sensor asked whether it answers there (sskCheck, posted by the session).
    TLineCommandId ChangeSpeed(const TFoundSensor& aSensor, std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs);
    // The speed the last answer check was made at (the words name it).
    std::uint32_t CheckBaudRate() const { return fCheckBaudRate; }
    // Drops what is queued and ends what is under way after its exchange;
    // a search at every speed takes no further step.
    void CancelAll();

    // --- The search at every speed (speed_search.h) --------------------------------
    // Empties the found sensors; the session is searching until the last
    // step, and the search's own reopenings pass for nothing else. The port
    // must be open.
    void StartSpeedSearch(const TSweepPlan& aPlan);
    const TSpeedSearch& SpeedSearch() const { return fSweep; }
    // The search's log lines made since the last call (a speed begun, the end).
    TLogLines TakeSpeedSearchLines() { return std::exchange(fSweepLines, {}); }
    // Once after the search at every speed has ended (at its last step):
    // true, and then false until it ends again.
    bool TakeSpeedSearchEnd() { return std::exchange(fSweepEnded, false); }
    // The speed the port was opened (or reopened) at.
    std::uint32_t PortBaudRate() const { return fPortBaudRate; }

    // --- Polling --------------------------------------------------------------------
    // One poll at a time: a cycle of one sensor, or a round of every found
    // sensor in list order, each cycle posted when the one before has
    // reported. The units are those chosen when it began.

    bool PollPending() const { return fPollPending; }
    bool PollInSeconds() const { return fPollInSeconds; }
    // A cycle of aSensor.
    TLineCommandId PollOne(const TFoundSensor& aSensor, bool aInSeconds);
    // A round over the found sensors: the first one's cycle is posted; false
    // when none was (no sensor, the port not open, a close pending), and the
    // poll has ended.
    bool StartRound(bool aInSeconds);
    // A cycle of the round has reported (its reading, or its failure): the
    // next one is posted while aGoOn and the line allows; false when the round
    // is over, and the poll has ended.
    bool NextOfRound(bool aGoOn);
    const TPollRound& Round() const { return fRound; }
    // The reading of the poll cycle under way was reported. A driver that
    // throws inside the temperature read fails the cycle after its reading:
    // PollCycleReported tells the failure of such a cycle from that of one
    // that reported nothing.
    void PollCycleDone() { fPollReported = fPollUnderWay; }
    bool PollCycleReported(TLineCommandId aId) const { return aId != 0 && aId == fPollReported; }
    // The poll has ended (a cycle reported, or a cancel cut it short).
    void EndPoll();

    // --- The engine's reports, in the order it made them ------------------------

    // A command began. A poll cycle is the one under way from then on. Its result's report (PortOpenDone, SearchFinished
    // ...) ends it for the enabling rules, as the operator sees it end; the
    // engine's end of the command follows and ends it in any case (dropped,
    // failed, cut short).
    void CommandStarted(TLineCommandId aId, TLineCommandKind aKind);
    // The command ended; one that a cancel dropped before it began takes
    // back what posting it began (a search, a close, a speed change).
    void CommandEnded(TLineCommandId aId, TLineCommandKind aKind = lckPollCycle, TLineCommandEnd aHow = lceRan);
    // The line's idle report: true when every command posted has ended; false
    // when a command posted after the line had sent it is under way.
    bool LineIdle();
    // An opening (or the reopening of a lost port) reported. When a speed
    // check is due and the port opened, the check is posted. True when it
    // was a reopening of the search at every speed that opened, and
    // PortClosed when it was the close of one: the search's lines tell them
    // instead of the port's.
    bool PortOpenDone(const TPortOpenResult& aResult);
    bool PortClosed(const TPortCloseResult& aResult);
    void PortLost(const TPortLostReport& aReport);
    void SearchFinished(const TFoundSensors& aSensors);
    void QuickSearchFinished(const TFoundSensors& aSensors);
    // The found sensors as the change left them; returns the changed sensor
    // as it is now (at its new address when the change answered crOK).
    TFoundSensor AddressChangeDone(const TAddressChange& aChange);
    // A settings operation reported: what it tells. After factory settings
    // the sensor leaves the found sensors (where it answers now is unknown).
    enum TSettingNews : std::uint8_t {
        snResult,        // the operation's result, to be told as it is
        snLacking,       // the family lacks the operation (crNotImplemented): news
        snLackingKnown,  // the same, told before this session
    };
    TSettingNews SensorSettingDone(const TSensorSetting& aSetting);

private:
    // Tests of the window put the session in a state without a line.
    friend struct TLineSessionProbe;

    TLineCommandId Posted(TLineCommandId aId);
    // Takes the next step of the search at every speed.
    void Take(const TSweepStep& aStep);
    // The report that gives a command of aKind its result has come: the
    // latest such command begun is over.
    void Reported(TLineCommandKind aKind);

    TLineCommands& fLine;
    bool fPortOpen = false;
    std::string fPortName;
    std::int32_t fPortNum = 0;
    bool fClosePending = false;
    bool fSearching = false;
    bool fPollingOn = false;
    // Commands posted that have not ended: poll cycles apart from the rest.
    std::set<TLineCommandId> fCommands;
    std::set<TLineCommandId> fPollCycles;
    // Commands begun whose result has not been reported, in the order begun
    // (a close that a search serves begins inside it).
    std::vector<std::pair<TLineCommandId, TLineCommandKind>> fStarted;
    bool fIdle = true;
    TLineCommandId fPollUnderWay = 0;
    TLineCommandId fPollReported = 0;
    TFoundSensors fSensors;
    std::map<const TCustomInclinometerDevice*, std::set<TSensorSettingKind>> fLacking;
    std::set<std::string> fLatencyTold;
    // The sensor to ask once the port has reopened at its new speed.
    struct TSpeedCheck {
        TFoundSensor fSensor;
        std::uint32_t fBaudRate = 0;
    };
    std::optional<TSpeedCheck> fSpeedCheck;
    std::uint32_t fCheckBaudRate = 0;
    bool fPollPending = false;
    bool fPollInSeconds = false;
    TPollRound fRound;
    std::uint32_t fPortBaudRate = 0;
    TSpeedSearch fSweep;
    TLogLines fSweepLines;
    TUiLanguage fLanguage;
    bool fSweepEnded = false;
};
