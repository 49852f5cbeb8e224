// A long session of the window: eight sensors of both families polled back
// to back in the fast exchange for CYCLES poll cycles, with faults switched
// on and off along the way. It shows three things:
// - no failed reading that the line did not cause: every failure the window
//   logs is matched against the faults injected (a failure falls in a fault
//   window and hits a faulted sensor and command; in a fault window every
//   exchange under a fault that must make it fail does fail; outside fault
//   windows every exchange succeeds), and the table of every sensor counts
//   the same failed cycles as the log;
// - the window's resident memory (VmRSS of this process, which holds the
//   window, the line engine and the drivers) flat after the warm-up;
// - the message log within its bound at the end.
//
// The window (offscreen, shown) is driven through its own controls, as the
// operator would: "Быстрый обмен" with an answer wait of 50 ms, 115200 bit/s,
// a range search 1 ... 8 ("Авто") that fills the sensor list, "Интервал
// опроса (мс)" 0 and "Опрашивать все датчики". A poll cycle is one sensor's
// cycle of three exchanges (X, Y, temperatures), one PollCycleDone of the
// line engine: the window logs its angles and ends it with its temperature
// line, which is what is counted here.
//
// The window loads the two families' drivers only (copied into a folder of
// this benchmark's), whatever other family the program's folder has.
//
// The line is tarvel-linesim in a process of its own (its memory is not
// this process's), paced at the line speed, each sensor answering
// kTurnaroundMs after a request has crossed the wire. The run alternates
// clean phases and fault phases; between two phases the bench switches
// "Опрашивать все датчики" off, waits for the line to rest, reads the rest
// of what the log gained (its new lines are read as they come), switches
// the faults through the line's control channel (--control) and switches
// polling on again, so that every cycle belongs to one phase.
//
// Note that the second family cannot run at 115200 bit/s on a real line
// (38400 at most); the simulated line lets it, to keep the run short.
// The answer wait is far longer than the sensors need, and the line runs at
// a raised priority where the bench may raise it: a simulated sensor is a
// process that a busy machine can hold up for tens of milliseconds, which a
// real one is not, and such a late answer would be a failure of the machine,
// not of the program.
//
//   bench_soak [--cycles N] [--warm-up N] [--log-lines N]
//
// --cycles: this many cycles (the last round may take a few more), 100000
// by default;
// --warm-up: memory counts from the first phase's end after this many
// cycles (5000) at which the log is also full, since filling the log is
// memory the window means to take; --log-lines: the bound the window's log
// is given (the window's own, 100000, by default; a smaller one fills the
// log within a short run, and leaves the log's own memory out of the way
// of the rest).
//
// With the window's bound the full log holds some 15 MB of text, and Qt's
// document compacts the text it has dropped only now and then: after the
// warm-up the memory then moves in a band (given as the lowest and highest
// figure between phases) rather than along a line. A small --log-lines
// shows whether anything besides the log grows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "form_main.h"
#include "sensor_table_panel.h"
#include "window_bench.h"
#include "line_messages.h"

extern char** environ;

namespace {

using window_bench::Await;
using window_bench::Child;

using TClock = std::chrono::steady_clock;

constexpr const char* kFolder = TARVEL_BENCH_DRIVER_FOLDER;
constexpr const char* kLineProgram = TARVEL_BENCH_LINESIM;
constexpr std::uint32_t kBaudRate = 115200;
constexpr const char* kTurnaroundMs = "0.5";
// "Таймаут (мс)" of the fast exchange, and the search's timeout, which
// stays the read timeout for polling: far above the sensors' 0.5 ms, so
// that a simulated line that the shared machine holds up for a while still
// answers in time (a real sensor is not held up by a scheduler).
constexpr int kAnswerWaitMs = 50;
constexpr int kSearchTimeoutMs = 50;
// The simulated line runs at this nice value when allowed (root), for the
// same reason.
constexpr int kLineNice = -10;
constexpr int kSensorCount = 8;    // the first family at 1, 3, 5, 7; the second at 2, 4, 6, 8
constexpr int kPhases = 50;        // clean and fault phases in turn, over the whole run
constexpr int kCleanPerFault = 7;  // a clean phase's length in fault phases
constexpr int kMinPhaseCycles = 40;
constexpr int kReportEvery = 4;  // phases between two lines of the memory figures
constexpr long kRssGoalKb = 1024;
constexpr int kLookMs = 10;
// Waits that end the run as failed: far beyond what each step should take.
constexpr int kOpenWaitMs = 10000;
constexpr int kSearchWaitMs = 60000;
constexpr int kPauseWaitMs = 10000;
constexpr int kAnswerGoneMs = 5000;

double Seconds(TClock::duration aDuration) { return std::chrono::duration<double>(aDuration).count(); }

// The exchanges of a poll cycle, as the window logs them.
enum TReading { rdX = 0, rdY, rdT, rdCount };
constexpr const char* kReadingNames[rdCount] = {"X", "Y", "T"};

// A fault switched on for a fault phase: the line's control text, the
// sensor and the readings it hits, and whether each of those must fail
// (else the window may cope with it, and a failure there is the line's).
struct TInjected {
    const char* fControl;
    int fAddress;
    std::vector<TReading> fHits;
    bool fMustFail;
};
// The fault phases take these in turn. The delay is past the answer wait
// but under two of them (the fast exchange then drops the late answer
// before the next request). The split's two gaps, with the rest of the
// answer, stay within the read timeout (the search's, in force for polling
// too) and under the 50 ms gap that ends an answer.
const std::vector<std::vector<TInjected>> kFaultSets = {
    {{"rt40:1:silent=angle-y", 1, {rdY}, true}},
    {{"zlt:2:bad-checksum=temperature", 2, {rdT}, true}, {"zlt:8:stray=angle-x", 8, {rdX}, false}},
    {{"rt40:3:cut=angle-x", 3, {rdX}, true}, {"zlt:4:delay=angle-y:75", 4, {rdY}, true}},
    {{"zlt:6:silent", 6, {rdX, rdY, rdT}, true}},
    {{"rt40:5:split=temperature:15", 5, {rdT}, false}, {"rt40:7:bad-checksum=angle-x", 7, {rdX}, true}},
};

long RssKb(pid_t aPid) {
    const std::string path = aPid == 0 ? std::string("/proc/self/statm") : "/proc/" + std::to_string(aPid) + "/statm";
    std::ifstream statm(path);
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// tarvel-linesim with the eight sensors and its control channel on pipes.
class TLineProcess {
public:
    TLineProcess() {
        const std::string program = kLineProgram;
        std::vector<std::string> args = {program, "--control", "--turnaround", kTurnaroundMs};
        for (int address = 1; address <= kSensorCount; ++address)
            args.insert(args.end(), {"--sensor", std::string(address % 2 == 1 ? "rt40:" : "zlt:") +
                                                     std::to_string(address) + "@" + std::to_string(kBaudRate)});
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        fOut = out[0];
        fIn = in[1];
        if (fPid > 0) fPath = NextLine();
        // Its main thread is the line's (the nice value is a thread's on Linux).
        fNiced = fPid > 0 && ::setpriority(PRIO_PROCESS, id_t(fPid), kLineNice) == 0;
    }
    ~TLineProcess() {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
        ::close(fOut);
        ::close(fIn);
    }

    bool Running() const { return fPid > 0 && fPath.starts_with("/dev/"); }
    // How the line's process ended, or empty while it runs.
    std::string Ended() {
        int status = 0;
        if (fPid <= 0 || ::waitpid(fPid, &status, WNOHANG) != fPid) return std::string();
        fPid = -1;
        return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                   : "exited with " + std::to_string(WEXITSTATUS(status));
    }
    const std::string& Path() const { return fPath; }
    pid_t Pid() const { return fPid; }
    bool Niced() const { return fNiced; }

    // A command of the control channel; whether the line answered "ok".
    bool Control(const std::string& aCommand) {
        const std::string line = aCommand + "\n";
        if (::write(fIn, line.data(), line.size()) != ssize_t(line.size())) return false;
        const std::string answer = NextLine();
        if (answer != "ok") std::fprintf(stderr, "the line refused \"%s\": %s\n", aCommand.c_str(), answer.c_str());
        return answer == "ok";
    }

private:
    std::string NextLine() {
        std::string line;
        const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(kAnswerGoneMs);
        char c = 0;
        while (TClock::now() < deadline) {
            pollfd fd{fOut, POLLIN, 0};
            if (::poll(&fd, 1, kLookMs) <= 0) continue;
            if (::read(fOut, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t fPid = -1;
    int fOut = -1;
    int fIn = -1;
    std::string fPath;
    bool fNiced = false;
};

// The window with what the bench reads of it.
class TSoakForm final : public TFormMain {
public:
    using TFormMain::TFormMain;

    bool LineAtRest() { return Session().Idle(); }
    bool PollPending() { return Session().PollPending(); }
    bool PortOpen() { return Session().PortOpen(); }
    long long LogDropped() { return LogPanel().Dropped(); }
    // Failed cycles per address, as the table of every sensor shows them.
    std::map<int, int> TableFailures() { return SensorTable().FailuresByAddress(); }
};

// The end-of-search box is expected; any other box ends the run.
class TSoakBoxes final : public window_bench::TExpectedBoxes {
public:
    void Information(QWidget*, const QString&, const QString&) override { ++fInformations; }

    int fInformations = 0;
};

// The log lines of a poll cycle, told apart by the window's own formats.
class TLogReader {
public:
    TLogReader() {
        using namespace line_messages;
        Add(kAngles, 2, {{rdX, true}, {rdY, true}});
        Add(kAngleX, 2, {{rdX, true}});
        Add(kAngleY, 2, {{rdY, true}});
        Add(kAngleXFailed, 2, {{rdX, false}});
        Add(kAngleYFailed, 2, {{rdY, false}});
        Add(kTemperatures, 1, {{rdT, true}}, true);
        Add(kTemperaturesFailed, 1, {{rdT, false}}, true);
    }

    // What the log gained during one phase.
    struct TPhase {
        std::map<int, int> fCycles;                          // per address
        std::map<std::pair<int, int>, int> fFailed;          // per address and reading
        std::map<int, int> fFailedCycles;                    // per address: cycles with a failure
        std::map<std::pair<int, int>, QString> fFailedLine;  // the first failure's line of each
        std::vector<QString> fOther;                         // lines of no poll cycle
        int Cycles() const {
            int cycles = 0;
            for (const auto& [address, count] : fCycles) cycles += count;
            return cycles;
        }
    };

    void Read(const QString& aLine, TPhase& aPhase) {
        for (const TPattern& pattern : fPatterns) {
            const QRegularExpressionMatch match = pattern.fExpression.match(aLine);
            if (!match.hasMatch()) continue;
            const int address = match.captured(pattern.fAddressGroup).toInt();
            bool& failed = fCycleFailed[address];
            for (const auto& [reading, ok] : pattern.fReadings) {
                if (!ok) {
                    if (++aPhase.fFailed[{address, reading}] == 1) aPhase.fFailedLine[{address, reading}] = aLine;
                    failed = true;
                }
            }
            if (pattern.fEndsCycle) {
                ++aPhase.fCycles[address];
                if (failed) ++aPhase.fFailedCycles[address];
                failed = false;
            }
            return;
        }
        aPhase.fOther.push_back(aLine);
    }

private:
    struct TPattern {
        QRegularExpression fExpression;
        int fAddressGroup;
        std::vector<std::pair<TReading, bool>> fReadings;
        bool fEndsCycle;
    };

    // aFormat with %s, %d and %f as groups; the rest literal.
    void Add(const char* aFormat, int aAddressGroup, std::vector<std::pair<TReading, bool>> aReadings,
             bool aEndsCycle = false) {
        const QString format = QString::fromUtf8(aFormat);
        QString pattern = QStringLiteral("^");
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format[i];
            if (c == u'%' && i + 1 < format.size()) {
                const QChar kind = format[++i];
                pattern += kind == u'd'   ? QStringLiteral("(\\d+)")
                           : kind == u'f' ? QStringLiteral("([^ /]+)")
                                          : QStringLiteral("(.*)");
            } else if (QStringLiteral("\\^$.|?*+()[]{}/").contains(c)) {
                pattern += u'\\';
                pattern += c;
            } else {
                pattern += c;
            }
        }
        pattern += u'$';
        fPatterns.push_back({QRegularExpression(pattern), aAddressGroup, std::move(aReadings), aEndsCycle});
    }

    std::vector<TPattern> fPatterns;
    std::map<int, bool> fCycleFailed;
};

struct TArguments {
    long fCycles = 100000;
    long fWarmUp = 5000;
    long fLogLines = kLogLineLimit;
};

bool ParseArguments(const QStringList& aArgs, TArguments& aArguments) {
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        if (i + 1 >= aArgs.size()) return false;
        bool ok = false;
        const long value = aArgs[i + 1].toLong(&ok);
        if (aArgs[i] == QStringLiteral("--cycles"))
            aArguments.fCycles = value;
        else if (aArgs[i] == QStringLiteral("--warm-up"))
            aArguments.fWarmUp = value;
        else if (aArgs[i] == QStringLiteral("--log-lines"))
            aArguments.fLogLines = value;
        else
            return false;
        if (!ok || value < 0) return false;
        ++i;
    }
    return aArguments.fCycles >= 2 * kSensorCount && aArguments.fLogLines >= 2 && aArguments.fLogLines <= kLogLineLimit;
}

// The window on the line: settings typed in, the port opened, the list
// filled by a search. False (after saying why) when any step fails.
bool Prepare(TSoakForm& aForm, const TSoakBoxes& aBoxes) {
    if (Child<QComboBox>(aForm, "cmbDriver")->count() != 3) {
        std::fprintf(stderr, "the window did not load both drivers from %s\n", kFolder);
        return false;
    }
    Child<QComboBox>(aForm, "cmbBaudRate")->setCurrentText(QString::number(kBaudRate));
    Child<QLineEdit>(aForm, "cedDelayPauseRead")->setText(QString::number(kAnswerWaitMs));
    Child<QLineEdit>(aForm, "teTimeout")->setText(QString::number(kSearchTimeoutMs));
    Child<QCheckBox>(aForm, "cbFastExchange")->setChecked(true);
    Child<QLineEdit>(aForm, "tePollInterval")->setText(QStringLiteral("0"));
    QAction* close = Child<QAction>(aForm, "acClosePort");
    Child<QAction>(aForm, "acOpenPort")->trigger();
    if (!Await([close] { return close->isEnabled(); }, kOpenWaitMs)) {
        std::fprintf(stderr, "the port did not open\n");
        return false;
    }
    Child<QLineEdit>(aForm, "teAddressFrom")->setText(QStringLiteral("1"));
    Child<QLineEdit>(aForm, "teAddressTill")->setText(QString::number(kSensorCount));
    Child<QComboBox>(aForm, "cmbDriver")->setCurrentIndex(0);  // "Авто"
    const int boxes = aBoxes.fInformations;
    Child<QAction>(aForm, "acSearchStart")->trigger();
    if (!Await([&] { return aBoxes.fInformations > boxes || aBoxes.fUnexpected; }, kSearchWaitMs) ||
        aBoxes.fUnexpected) {
        std::fprintf(stderr, "the search did not end with its box\n");
        return false;
    }
    if (Child<QListWidget>(aForm, "lbDevices")->count() != kSensorCount) {
        std::fprintf(stderr, "the search found %d sensors, not %d\n", Child<QListWidget>(aForm, "lbDevices")->count(),
                     kSensorCount);
        return false;
    }
    return Await([&] { return aForm.LineAtRest(); }, kPauseWaitMs);
}

struct TSample {
    long fCycles;
    double fSeconds;
    long fRssKb;
    long fLineRssKb;
    int fLogLines;
    bool fLogFull;
};

int Run(TSoakForm& aForm, const TSoakBoxes& aBoxes, TLineProcess& aLine, const TArguments& aArguments) {
    if (!Prepare(aForm, aBoxes)) return 2;
    QCheckBox* pollAll = Child<QCheckBox>(aForm, "cbRequestAll");
    QTextDocument* log = Child<QPlainTextEdit>(aForm, "mmLog")->document();
    auto* pollTimer = aForm.findChild<QTimer*>(QStringLiteral("tmGetData"));
    if (pollTimer == nullptr || !pollAll->isEnabled()) {
        std::fprintf(stderr, "polling every sensor cannot be switched on\n");
        return 2;
    }
    // Every log line ends with a line break: lines are blocks but the last,
    // empty one; once lines have gone, the first says how many.
    const auto logLines = [log] { return log->blockCount() - 1; };
    const auto linesEver = [&] {
        return static_cast<long>(aForm.LogDropped() + logLines() - (aForm.LogDropped() > 0 ? 1 : 0));
    };
    // Each tick of the window's poll timer while polling every sensor
    // begins a round of eight cycles.
    long rounds = 0;
    bool polling = false;
    QObject::connect(pollTimer, &QTimer::timeout, [&] {
        if (polling) ++rounds;
    });

    // Fault phases of an eighth of the run in all (a failed exchange costs
    // up to two answer waits), clean ones seven times as long between them.
    const long faultCycles = std::max<long>(kMinPhaseCycles, aArguments.fCycles / (kCleanPerFault + 1) / (kPhases / 2));
    std::printf(
        "soak: %d sensors (RT40 at 1, 3, 5, 7; ZLT at 2, 4, 6, 8), %u bit/s, turnaround %s ms (the line %s), "
        "fast exchange (answer wait and read timeout %d ms), poll interval 0, \"Опрашивать все датчики\"\n"
        "%ld poll cycles (one sensor's X, Y and temperatures: one PollCycleDone), clean phases of about %ld "
        "cycles and fault phases of %ld in turn; the window's log keeps %ld lines\n",
        kSensorCount, kBaudRate, kTurnaroundMs,
        aLine.Niced() ? ("at nice " + std::to_string(kLineNice)).c_str()
                      : "at its own nice value: no right to raise it",
        kAnswerWaitMs, aArguments.fCycles, kCleanPerFault * faultCycles, faultCycles, aArguments.fLogLines);
    std::fflush(stdout);

    TLogReader reader;
    long cycles = 0;
    long lastLines = linesEver();
    std::map<int, int> lastTable = aForm.TableFailures();
    long faultWindows = 0;
    long faultedCycles = 0;
    long injected = 0;                                         // exchanges a fault must make fail
    long tolerated = 0;                                        // exchanges under a fault the window may cope with
    long toleratedFailed = 0;                                  // of those, the ones that failed
    std::map<std::string, std::pair<long, long>> toleratedBy;  // exchanges and failures per fault
    long failuresSeen = 0;
    long matched = 0;
    long unexplained = 0;
    long missed = 0;
    long tableMismatches = 0;
    long otherLines = 0;
    std::vector<TSample> samples;
    const TClock::time_point start = TClock::now();
    const double cpuStart = CpuSeconds();
    bool ok = true;

    for (int phase = 0; cycles < aArguments.fCycles && ok; ++phase) {
        const bool faulted = phase % 2 == 1;
        const std::vector<TInjected> none;
        const std::vector<TInjected>& faults = faulted ? kFaultSets[(phase / 2) % kFaultSets.size()] : none;
        for (const TInjected& fault : faults) ok = aLine.Control(std::string("fault ") + fault.fControl) && ok;
        faultWindows += faulted ? 1 : 0;

        const long want = std::min(faulted ? faultCycles : kCleanPerFault * faultCycles, aArguments.fCycles - cycles);
        // The log's new lines are read as they come (between the window's
        // events), so that a phase may log more than the log keeps.
        TLogReader::TPhase seen;
        bool readOk = true;
        const auto readNew = [&] {
            const long now = linesEver();
            const long gained = now - lastLines;
            lastLines = now;
            // The first line may be the count of those dropped.
            if (gained > logLines() - 1) {
                std::fprintf(stderr, "phase %d: %ld lines came at once, more than the log holds\n", phase, gained);
                readOk = false;
            }
            for (int block = logLines() - int(gained); readOk && block < logLines(); ++block)
                reader.Read(log->findBlockByNumber(block).text(), seen);
            return readOk;
        };
        rounds = 0;
        polling = true;
        pollAll->click();
        // A line that stops logging for long has hung: the run ends.
        long progressLines = linesEver();
        TClock::time_point progressAt = TClock::now();
        const bool ran = Await(
            [&] {
                if (const long lines = linesEver(); lines != progressLines) {
                    progressLines = lines;
                    progressAt = TClock::now();
                }
                return !readNew() || rounds * kSensorCount >= want || aBoxes.fUnexpected || !aForm.PortOpen() ||
                       TClock::now() - progressAt > std::chrono::milliseconds(kPauseWaitMs);
            },
            -1);
        if (TClock::now() - progressAt > std::chrono::milliseconds(kPauseWaitMs)) {
            std::fprintf(stderr, "phase %d: the log gained nothing for %d ms\n", phase, kPauseWaitMs);
            ok = false;
        }
        polling = false;
        pollAll->click();
        // The cycle under way ends and the line reports it.
        const bool unchecked = !pollAll->isChecked();
        const bool rested = Await([&] { return !aForm.PollPending() && aForm.LineAtRest(); }, kPauseWaitMs);
        if (!ran || !unchecked || !rested || aBoxes.fUnexpected || !aForm.PortOpen()) {
            const std::string ended = aLine.Ended();
            std::fprintf(stderr,
                         "phase %d did not end as it should: polling %s, cycle %s, line %s, port %s, %s box; the "
                         "line's process %s; the log's last lines:\n",
                         phase, unchecked ? "off" : "still on", aForm.PollPending() ? "still pending" : "ended",
                         aForm.LineAtRest() ? "at rest" : "not at rest", aForm.PortOpen() ? "open" : "closed",
                         aBoxes.fUnexpected ? "an unexpected" : "no", ended.empty() ? "runs" : ended.c_str());
            for (int block = std::max(0, logLines() - 6); block < logLines(); ++block)
                std::fprintf(stderr, "  %s\n", log->findBlockByNumber(block).text().toUtf8().constData());
            ok = false;
        }
        if (!faults.empty()) ok = aLine.Control("clear") && ok;

        // The rest of what the log gained in this phase.
        if (!readNew()) return 2;
        cycles += seen.Cycles();
        faultedCycles += faulted ? seen.Cycles() : 0;
        otherLines += long(seen.fOther.size());
        for (const QString& line : seen.fOther)
            std::fprintf(stderr, "phase %d: a line of no poll cycle: %s\n", phase, line.toUtf8().constData());

        // Every failure against the faults of the phase.
        std::set<std::pair<int, int>> mustFail;
        std::set<std::pair<int, int>> mayFail;
        for (const TInjected& fault : faults) {
            for (const TReading reading : fault.fHits)
                (fault.fMustFail ? mustFail : mayFail).insert({fault.fAddress, reading});
        }
        for (const auto& [key, count] : seen.fFailed) {
            failuresSeen += count;
            if (mustFail.count(key) > 0) {
                matched += count;
            } else if (mayFail.count(key) > 0) {
                matched += count;
                toleratedFailed += count;
            } else {
                unexplained += count;
                std::fprintf(stderr,
                             "phase %d (%s, %ld cycles): %d failed %s readings of sensor #%d, which no fault "
                             "hit; the first: %s\n",
                             phase, faulted ? "faulted" : "clean", long(seen.Cycles()), count,
                             kReadingNames[key.second], key.first, seen.fFailedLine[key].toUtf8().constData());
            }
        }
        for (const TInjected& fault : faults) {
            for (const TReading reading : fault.fHits) {
                if (fault.fMustFail) continue;
                const std::pair<int, int> key{fault.fAddress, reading};
                const int failed = seen.fFailed.count(key) > 0 ? seen.fFailed.at(key) : 0;
                tolerated += seen.fCycles[fault.fAddress];
                toleratedBy[fault.fControl].first += seen.fCycles[fault.fAddress];
                toleratedBy[fault.fControl].second += failed;
            }
        }
        for (const auto& key : mustFail) {
            const int attempts = seen.fCycles[key.first];
            injected += attempts;
            const int failed = seen.fFailed.count(key) > 0 ? seen.fFailed.at(key) : 0;
            if (failed < attempts) {
                missed += attempts - failed;
                std::fprintf(stderr, "phase %d: %d of %d faulted %s readings of sensor #%d did not fail\n", phase,
                             attempts - failed, attempts, kReadingNames[key.second], key.first);
            }
        }
        // The table of every sensor counts the same failed cycles.
        const std::map<int, int> table = aForm.TableFailures();
        for (int address = 1; address <= kSensorCount; ++address) {
            const int counted = table.count(address) ? table.at(address) : 0;
            const int before = lastTable.count(address) ? lastTable.at(address) : 0;
            const int logged = seen.fFailedCycles.count(address) ? seen.fFailedCycles.at(address) : 0;
            if (counted - before != logged) {
                ++tableMismatches;
                std::fprintf(stderr, "phase %d: the table counts %d failed cycles of #%d, the log %d\n", phase,
                             counted - before, address, logged);
            }
        }
        lastTable = table;

        samples.push_back(
            {cycles, Seconds(TClock::now() - start), RssKb(0), RssKb(aLine.Pid()), logLines(), aForm.LogDropped() > 0});
        if ((phase + 1) % kReportEvery == 0) {
            std::printf("  %7ld cycles, %6.0f s: RSS %ld kB, line's RSS %ld kB, log %d lines\n", cycles,
                        samples.back().fSeconds, samples.back().fRssKb, samples.back().fLineRssKb,
                        samples.back().fLogLines);
            std::fflush(stdout);
        }
    }
    const double seconds = Seconds(TClock::now() - start);
    const double cpu = CpuSeconds() - cpuStart;

    // The warm-up ends once aArguments.fWarmUp cycles have run and the log
    // holds all it may: filling the log is memory the window means to use.
    const auto warm = std::find_if(samples.begin(), samples.end(), [&](const TSample& aSample) {
        return aSample.fCycles >= aArguments.fWarmUp && aSample.fLogFull;
    });
    const auto atWarmUp = std::find_if(samples.begin(), samples.end(),
                                       [&](const TSample& aSample) { return aSample.fCycles >= aArguments.fWarmUp; });
    std::printf(
        "\ncycles               %ld in %.0f s (%.1f cycles/s, %.2f ms a cycle; CPU of this process %.0f s, "
        "%.0f %% of one core)\n",
        cycles, seconds, cycles / seconds, 1000.0 * seconds / cycles, cpu, 100.0 * cpu / seconds);
    std::printf(
        "fault windows        %ld (%zu fault sets in turn, %ld cycles under faults), exchanges a fault "
        "must make fail %ld, exchanges under a fault that may be coped with %ld (%ld of them failed)\n",
        faultWindows, kFaultSets.size(), faultedCycles, injected, tolerated, toleratedFailed);
    for (const auto& [fault, counts] : toleratedBy)
        std::printf("                     %s: %ld exchanges under it, %ld failed\n", fault.c_str(), counts.first,
                    counts.second);
    std::printf(
        "failed readings      %ld logged: %ld matched to a fault, %ld unexplained; %ld faulted readings that "
        "did not fail; %ld table mismatches; %ld other lines\n",
        failuresSeen, matched, unexplained, missed, tableMismatches, otherLines);
    const bool failuresOk = unexplained == 0 && missed == 0 && tableMismatches == 0 && otherLines == 0 &&
                            matched == injected + toleratedFailed;
    std::printf("goal                 every failure caused by the line: %s\n", failuresOk ? "met" : "missed");

    bool memoryOk = false;
    if (atWarmUp != samples.end())
        std::printf("RSS                  %ld kB after %ld cycles\n", atWarmUp->fRssKb, atWarmUp->fCycles);
    if (warm != samples.end() && warm != samples.end() - 1) {
        long highest = 0;
        long lowest = warm->fRssKb;
        for (auto sample = warm; sample != samples.end(); ++sample) {
            highest = std::max(highest, sample->fRssKb);
            lowest = std::min(lowest, sample->fRssKb);
        }
        const long growth = samples.back().fRssKb - warm->fRssKb;
        memoryOk = growth < kRssGoalKb;
        std::printf(
            "RSS                  %ld kB at the warm-up's end (%ld cycles, the log full), %ld kB at the "
            "end (%ld cycles): growth %ld kB over %ld cycles; between phases from then on %ld ... %ld kB "
            "(%zu samples)\n",
            warm->fRssKb, warm->fCycles, samples.back().fRssKb, samples.back().fCycles, growth,
            samples.back().fCycles - warm->fCycles, lowest, highest, std::size_t(samples.end() - warm));
        std::printf(
            "line's RSS           %ld kB at the warm-up's end, %ld kB at the end (tarvel-linesim, not "
            "counted)\n",
            warm->fLineRssKb, samples.back().fLineRssKb);
        std::printf("goal                 under %ld kB of growth after the warm-up: %s\n", kRssGoalKb,
                    memoryOk ? "met" : "missed");
    } else {
        std::printf(
            "RSS                  %ld kB at the end; the run ended before the warm-up had (at least %ld "
            "cycles and the log full): no growth measured\n",
            samples.empty() ? 0L : samples.back().fRssKb, aArguments.fWarmUp);
        memoryOk = true;
    }
    const bool logOk = logLines() <= aArguments.fLogLines;
    std::printf("log                  %d lines held, bound %d, %lld dropped (%ld lines logged in all): %s\n",
                logLines(), int(aArguments.fLogLines), aForm.LogDropped(), linesEver(), logOk ? "within" : "OVER");
    return ok && failuresOk && memoryOk && logOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const window_bench::TRunSettings settings;
    QApplication app(argc, argv);
    // A line that has gone must not end the run before it has said so.
    ::signal(SIGPIPE, SIG_IGN);
    settings.UseFor(app);

    TArguments arguments;
    if (!ParseArguments(app.arguments().mid(1), arguments)) {
        std::fprintf(stderr,
                     "usage: %s [--cycles N] [--warm-up N] [--log-lines N]   (N >= %d cycles; 2 ... %d lines)\n",
                     argv[0], 2 * kSensorCount, kLogLineLimit);
        return 2;
    }
    TLineProcess line;
    if (!line.Running()) {
        std::fprintf(stderr, "tarvel-linesim did not start\n");
        return 2;
    }
    auto boxes = std::make_unique<TSoakBoxes>();
    const TSoakBoxes& shown = *boxes;
    TFormMainOptions options;
    options.DriverFolder = std::string(kFolder) + "/";
    options.MessageBoxes = std::move(boxes);
    options.ListPorts = [] { return std::vector<std::string>{}; };
    options.InitialPort = QString::fromStdString(line.Path());
    options.LogLineLimit = int(arguments.fLogLines);
    TSoakForm form(std::move(options));
    form.show();
    return Run(form, shown, line, arguments);
}
