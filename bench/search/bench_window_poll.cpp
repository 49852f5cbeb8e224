// How long the window's thread goes without serving its events while the
// window polls a sensor and while it searches, with the operator's settings
// (9600 bit/s, delay before read 500 ms, read timeout 150 ms: the defaults).
//
// The window (offscreen) on a simulated line with a sensor of each of its two
// families, with those families' drivers only (copied into a folder of this
// benchmark's, whatever other family the program's folder has). Everything
// goes through the window's own controls: the port's command, a range search
// through the start command (which fills the sensor list), then the first
// sensor of the list selected and "Опрашивать выбранный датчик" on for
// CYCLES cycles.
// During each of the two, on the window's thread:
// - a 10 ms timer notes the longest gap between its ticks;
// - every event the application delivers there is timed, and the longest
//   one is named (nested deliveries count inside the one that holds them).
// For polling it also tells how many cycles came to their end and their mean
// period: the cycle's exchanges and pauses on the line, then the window's
// second before the next one.
//
//   bench_window_poll [CYCLES] [--search FROM TILL]      (default 20, 1 20)
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "form_main.h"
#include "window_bench.h"
#include "linesim.h"

namespace {

using window_bench::Await;
using window_bench::Child;

// linesim's request records are on this clock too.
using TClock = std::chrono::steady_clock;

constexpr std::uint32_t kBaudRate = 9600;
constexpr int kDelayBeforeReadMs = 500;
constexpr int kReadTimeoutMs = 150;
constexpr std::uint8_t kRT40Address = 5;
constexpr std::uint8_t kZLTAddress = 12;
constexpr int kDriverCount = 2;
constexpr int kTickIntervalMs = 10;
constexpr double kStallGoalMs = 20.0;
constexpr int kSettleMs = 500;
// Waits that end the run as failed: far beyond what each step should take.
constexpr int kOpenWaitMs = 10000;
constexpr int kSearchWaitMs = 600000;
constexpr int kCycleWaitMs = 30000;

double Ms(TClock::duration aDuration) { return std::chrono::duration<double, std::milli>(aDuration).count(); }

// Times each event the application delivers on the main thread while a
// measurement runs.
class TTimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* aReceiver, QEvent* aEvent) override {
        if (QThread::currentThread() != thread() || !fMeasuring || fDepth > 0)
            return QApplication::notify(aReceiver, aEvent);
        const QEvent::Type type = aEvent->type();
        const char* receiverClass = aReceiver->metaObject()->className();
        const QString receiverName = aReceiver->objectName();
        ++fDepth;
        const TClock::time_point begin = TClock::now();
        bool result = false;
        try {
            result = QApplication::notify(aReceiver, aEvent);
        } catch (...) {
            --fDepth;
            throw;
        }
        const double tookMs = Ms(TClock::now() - begin);
        --fDepth;
        ++fEvents;
        if (tookMs > kStallGoalMs) ++fLongEvents;
        if (tookMs > fLongestMs) {
            fLongestMs = tookMs;
            fLongestType = type;
            fLongestReceiver = QString::fromLatin1(receiverClass);
            if (!receiverName.isEmpty()) fLongestReceiver += QStringLiteral(" ") + receiverName;
        }
        return result;
    }

    void StartMeasuring() {
        fEvents = 0;
        fLongEvents = 0;
        fLongestMs = 0.0;
        fLongestType = QEvent::None;
        fLongestReceiver.clear();
        fMeasuring = true;
    }
    void StopMeasuring() { fMeasuring = false; }

    std::size_t fEvents = 0;
    std::size_t fLongEvents = 0;
    double fLongestMs = 0.0;
    QEvent::Type fLongestType = QEvent::None;
    QString fLongestReceiver;

private:
    bool fMeasuring = false;
    int fDepth = 0;
};

// The gaps between the ticks of a 10 ms timer on the window's thread.
class TTicker {
public:
    TTicker() {
        fTimer.setTimerType(Qt::PreciseTimer);
        fTimer.setInterval(kTickIntervalMs);
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Note(TClock::now()); });
    }

    void Start() {
        fGapsMs.clear();
        fLongestMs = 0.0;
        fStart = fLastTick = TClock::now();
        fTimer.start();
    }
    // The gap up to aEnd counts too.
    void Stop(TClock::time_point aEnd) {
        fTimer.stop();
        if (aEnd > fLastTick) Note(aEnd);
        std::sort(fGapsMs.begin(), fGapsMs.end());
    }

    double Longest() const { return fLongestMs; }
    // When the longest gap ended, from the start.
    double LongestEndedAt() const { return fLongestEndMs; }
    double Percentile99() const { return fGapsMs.empty() ? 0.0 : fGapsMs[fGapsMs.size() * 99 / 100]; }
    std::size_t Count() const { return fGapsMs.size(); }
    std::size_t Over(double aMs) const {
        return static_cast<std::size_t>(fGapsMs.end() - std::upper_bound(fGapsMs.begin(), fGapsMs.end(), aMs));
    }

private:
    void Note(TClock::time_point aNow) {
        const double gapMs = Ms(aNow - fLastTick);
        fGapsMs.push_back(gapMs);
        if (gapMs > fLongestMs) {
            fLongestMs = gapMs;
            fLongestEndMs = Ms(aNow - fStart);
        }
        fLastTick = aNow;
    }

    QTimer fTimer;
    TClock::time_point fStart{};
    TClock::time_point fLastTick{};
    std::vector<double> fGapsMs;
    double fLongestMs = 0.0;
    double fLongestEndMs = 0.0;
};

// The end-of-search box notes when it was shown and closes itself; any other
// box ends the run.
class TBenchBoxes final : public window_bench::TExpectedBoxes {
public:
    void Information(QWidget*, const QString&, const QString&) override {
        fInformationAt = TClock::now();
        ++fInformations;
    }

    TClock::time_point fInformationAt{};
    int fInformations = 0;
};

void Settle() {
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void PrintStalls(const TTicker& aTicker, const TTimedApplication& aApp) {
    const double gap = aTicker.Longest();
    std::printf(
        "longest timer gap    %10.1f ms  (timer every %d ms, ended %.0f ms in; %.1f ms at the 99th "
        "percentile; %zu of %zu over %.0f ms)\n",
        gap, kTickIntervalMs, aTicker.LongestEndedAt(), aTicker.Percentile99(), aTicker.Over(kStallGoalMs),
        aTicker.Count(), kStallGoalMs);
    std::printf("longest event        %10.1f ms  (%s to %s; %zu of %zu events over %.0f ms)\n", aApp.fLongestMs,
                QMetaEnum::fromType<QEvent::Type>().valueToKey(aApp.fLongestType),
                aApp.fLongestReceiver.toUtf8().constData(), aApp.fLongEvents, aApp.fEvents, kStallGoalMs);
    const bool met = gap < kStallGoalMs && aApp.fLongestMs < kStallGoalMs;
    std::printf("goal                 the window's thread never held over %.0f ms: %s\n", kStallGoalMs,
                met ? "met" : "missed");
}

struct TArguments {
    int fCycles = 20;
    int fFrom = 1;
    int fTill = 20;
};

bool ParseArguments(const QStringList& aArgs, TArguments& aArguments) {
    bool haveCycles = false;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        bool ok = false;
        if (aArgs[i] == QStringLiteral("--search") && i + 2 < aArgs.size()) {
            bool tillOk = false;
            aArguments.fFrom = aArgs[++i].toInt(&ok);
            aArguments.fTill = aArgs[++i].toInt(&tillOk);
            ok = ok && tillOk;
        } else if (!haveCycles) {
            aArguments.fCycles = aArgs[i].toInt(&ok);
            haveCycles = true;
        }
        if (!ok) return false;
    }
    // The range must hold both sensors: the list is filled by the search.
    return aArguments.fCycles >= 2 && aArguments.fFrom >= 1 && aArguments.fTill <= 255 &&
           aArguments.fFrom <= std::min<int>(kRT40Address, kZLTAddress) &&
           aArguments.fTill >= std::max<int>(kRT40Address, kZLTAddress);
}

// The search through the window's start command, measured.
bool Search(TTimedApplication& aApp, TFormMain& aForm, const TBenchBoxes& aBoxes, linesim::TLineSim& aLine,
            const TArguments& aArguments) {
    Child<QLineEdit>(aForm, "teAddressFrom")->setText(QString::number(aArguments.fFrom));
    Child<QLineEdit>(aForm, "teAddressTill")->setText(QString::number(aArguments.fTill));
    Child<QComboBox>(aForm, "cmbDriver")->setCurrentIndex(0);  // "Авто"
    QAction* start = Child<QAction>(aForm, "acSearchStart");
    if (!start->isEnabled()) {
        std::fprintf(stderr, "the search cannot start\n");
        return false;
    }
    std::printf("\nrange search %d ... %d through the window's start command, both drivers (\"Авто\")\n",
                aArguments.fFrom, aArguments.fTill);
    std::fflush(stdout);

    aLine.ClearLog();
    TTicker ticker;
    const int boxesBefore = aBoxes.fInformations;
    const TClock::time_point begin = TClock::now();
    aApp.StartMeasuring();
    ticker.Start();
    // As a click would: the command runs as an event of the window's thread.
    QMetaObject::invokeMethod(start, &QAction::trigger, Qt::QueuedConnection);
    const bool ended = Await([&] { return aBoxes.fInformations > boxesBefore || aBoxes.fUnexpected; }, kSearchWaitMs);
    aApp.StopMeasuring();
    ticker.Stop(TClock::now());
    if (!ended || aBoxes.fUnexpected) {
        std::fprintf(stderr, "the search did not end with its box\n");
        return false;
    }

    auto* sensors = Child<QListWidget>(aForm, "lbDevices");
    std::printf("wall time            %10.1f ms  (start command to end-of-search box; %zu probes on the line)\n",
                Ms(aBoxes.fInformationAt - begin), aLine.RequestCount());
    std::printf("sensors found        %10d\n", sensors->count());
    PrintStalls(ticker, aApp);
    if (sensors->count() != kDriverCount) {
        std::fprintf(stderr, "the search should have found one sensor of each family\n");
        return false;
    }
    return true;
}

// Polling of the first sensor of the list for aArguments.fCycles cycles,
// measured.
bool Poll(TTimedApplication& aApp, TFormMain& aForm, const TBenchBoxes& aBoxes, const TArguments& aArguments) {
    auto* sensors = Child<QListWidget>(aForm, "lbDevices");
    sensors->setCurrentRow(0);
    auto* request = Child<QCheckBox>(aForm, "cbRequest");
    if (!request->isEnabled()) {
        std::fprintf(stderr, "polling cannot be switched on\n");
        return false;
    }
    std::printf("\npolling %s for %d cycles (the window's timer: a second between cycles)\n",
                sensors->currentItem()->text().toUtf8().constData(), aArguments.fCycles);
    std::fflush(stdout);

    // A cycle begins with the window's poll timer and ends with its
    // temperature line in the log (or the line that says it failed); any
    // other line that tells of a failure is counted.
    auto* pollTimer = aForm.findChild<QTimer*>(QStringLiteral("tmGetData"));
    QTextDocument* log = Child<QPlainTextEdit>(aForm, "mmLog")->document();
    std::vector<TClock::time_point> begins;
    std::vector<TClock::time_point> ends;
    int failures = 0;
    bool pollingOn = false;
    if (pollTimer == nullptr) {
        std::fprintf(stderr, "the window has no tmGetData\n");
        return false;
    }
    const QMetaObject::Connection onTimer = QObject::connect(pollTimer, &QTimer::timeout, [&] {
        if (pollingOn && begins.size() == ends.size()) begins.push_back(TClock::now());
    });
    const QMetaObject::Connection onLog = QObject::connect(log, &QTextDocument::blockCountChanged, [&](int aBlocks) {
        // Every log line ends with a line break: the newest line is the
        // block before the last, empty one.
        if (!pollingOn || aBlocks < 2) return;
        const QString line = log->findBlockByNumber(aBlocks - 2).text();
        if (line.contains(QStringLiteral("Ошибка"))) ++failures;
        if (line.contains(QStringLiteral("значения температур")) && ends.size() < begins.size())
            ends.push_back(TClock::now());
    });

    TTicker ticker;
    aApp.StartMeasuring();
    ticker.Start();
    pollingOn = true;
    QMetaObject::invokeMethod(
        request, [request] { request->setChecked(true); }, Qt::QueuedConnection);
    bool allEnded = true;
    for (int cycle = 0; cycle < aArguments.fCycles && allEnded; ++cycle)
        allEnded = Await([&] { return static_cast<int>(ends.size()) > cycle || aBoxes.fUnexpected; }, kCycleWaitMs) &&
                   !aBoxes.fUnexpected;
    const TClock::time_point last = TClock::now();
    pollingOn = false;
    request->setChecked(false);
    aApp.StopMeasuring();
    ticker.Stop(last);
    QObject::disconnect(onTimer);
    QObject::disconnect(onLog);

    const std::size_t cycles = ends.size();
    std::printf("cycles completed     %10zu of %d  (%d failure lines in the log)\n", cycles, aArguments.fCycles,
                failures);
    if (cycles >= 2) {
        // From the end of one cycle to the end of the next, and its two
        // parts: the line's share (timer tick to the cycle's last line) and
        // the window's pause (a cycle's end to the next tick).
        double lineMs = 0.0;
        double pauseMs = 0.0;
        for (std::size_t i = 1; i < cycles; ++i) {
            lineMs += Ms(ends[i] - begins[i]);
            pauseMs += Ms(begins[i] - ends[i - 1]);
        }
        const double periods = static_cast<double>(cycles - 1);
        std::printf(
            "mean cycle period    %10.1f ms  (exchanges and pauses %.1f ms + between cycles %.1f ms; "
            "over %zu periods)\n",
            Ms(ends.back() - ends.front()) / periods, lineMs / periods, pauseMs / periods, cycles - 1);
    }
    PrintStalls(ticker, aApp);
    return allEnded && static_cast<int>(cycles) == aArguments.fCycles && failures == 0;
}

int Run(TTimedApplication& aApp, const TArguments& aArguments) {
    linesim::TLineSim line({{.fFamily = linesim::sfRT40, .fAddress = kRT40Address, .fBaudRate = kBaudRate},
                            {.fFamily = linesim::sfZLT, .fAddress = kZLTAddress, .fBaudRate = kBaudRate}});
    line.Start();
    const QString port = QString::fromStdString(line.ClientPath());

    auto boxes = std::make_unique<TBenchBoxes>();
    const TBenchBoxes& shown = *boxes;
    TFormMainOptions options;
    options.DriverFolder = TARVEL_BENCH_DRIVER_FOLDER "/";
    options.MessageBoxes = std::move(boxes);
    options.ListPorts = [] { return std::vector<std::string>{}; };
    options.InitialPort = port;
    TFormMain form(std::move(options));
    form.show();

    if (Child<QComboBox>(form, "cmbDriver")->count() != kDriverCount + 1) {
        std::fprintf(stderr, "the window did not load both drivers from %s\n", TARVEL_BENCH_DRIVER_FOLDER);
        return 2;
    }
    // The operator's defaults, set all the same: a stored setting of the
    // machine must not change the figures.
    Child<QComboBox>(form, "cmbBaudRate")->setCurrentText(QString::number(kBaudRate));
    Child<QLineEdit>(form, "cedDelayPauseRead")->setText(QString::number(kDelayBeforeReadMs));
    Child<QLineEdit>(form, "teTimeout")->setText(QString::number(kReadTimeoutMs));
    QAction* close = Child<QAction>(form, "acClosePort");
    Child<QAction>(form, "acOpenPort")->trigger();
    // The port opens on the line's thread: the close command is offered
    // once the window has been told.
    if (!Await([close] { return close->isEnabled(); }, kOpenWaitMs)) {
        std::fprintf(stderr, "the port %s did not open\n", port.toUtf8().constData());
        return 2;
    }
    std::printf("window on %s: %u bit/s, delay before read %d ms, read timeout %d ms; RT40 #%u, ZLT #%u\n",
                port.toUtf8().constData(), kBaudRate, kDelayBeforeReadMs, kReadTimeoutMs, kRT40Address, kZLTAddress);
    // The window's first painting is measured by neither.
    Settle();

    if (!Search(aApp, form, shown, line, aArguments)) return 2;
    Settle();
    if (!Poll(aApp, form, shown, aArguments)) return 2;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const window_bench::TRunSettings settings;
    TTimedApplication app(argc, argv);
    settings.UseFor(app);

    TArguments arguments;
    if (!ParseArguments(app.arguments().mid(1), arguments)) {
        std::fprintf(stderr,
                     "usage: %s [CYCLES] [--search FROM TILL]   (CYCLES >= 2; FROM <= %u, TILL >= %u, TILL <= 255)\n",
                     argv[0], std::min(kRT40Address, kZLTAddress), std::max(kRT40Address, kZLTAddress));
        return 2;
    }
    return Run(app, arguments);
}
