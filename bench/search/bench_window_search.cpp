// The address-range search as the operator starts it: through the window's
// own command, offscreen. The line engine runs the search on its thread and
// its reports reach the window's thread as queued calls (progress gauge,
// log, end-of-search box). The same line and settings as bench_search (every
// family's driver from the program's folder, "Авто", a silent simulated line,
// delay 100 ms, read timeout 5 ms), so the two figures compare: what the way
// through the window adds per probe, and how long the window's thread goes
// without serving a timer.
//
//   bench_window_search [FROM TILL] [--baud N]      (default 1 255, 115200 bit/s)
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "form_main.h"
#include "window_bench.h"
#include "linesim.h"

namespace {

using window_bench::Child;

constexpr int kDelayBeforeReadMs = 100;
constexpr int kReadTimeoutMs = 5;
constexpr int kTickIntervalMs = 10;
constexpr double kTickGapGoalMs = 50.0;
constexpr int kDriverCount = TARVEL_BENCH_DRIVER_COUNT;
constexpr int kSettleMs = 500;
constexpr int kOpenWaitMs = 10000;

// The end-of-search box closes itself: it only notes when it was shown.
class TTimingBoxes final : public window_bench::TExpectedBoxes {
public:
    explicit TTimingBoxes(const QElapsedTimer& aClock) : fClock(aClock) {}

    void Information(QWidget*, const QString&, const QString&) override {
        fEndedAtNs = fClock.nsecsElapsed();
        QCoreApplication::quit();
    }

    qint64 fEndedAtNs = -1;

private:
    void Unexpected(const QString& aText) override {
        TExpectedBoxes::Unexpected(aText);
        QCoreApplication::exit(2);
    }

    const QElapsedTimer& fClock;
};

}  // namespace

int main(int argc, char** argv) {
    const window_bench::TRunSettings settings;
    QApplication app(argc, argv);
    settings.UseFor(app);

    unsigned from = 1;
    unsigned till = 255;
    unsigned long baudRate = 115200;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0, positional = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QStringLiteral("--baud") && i + 1 < args.size()) {
            baudRate = args[++i].toULong(&ok);
        } else if (positional < 2) {
            (positional++ == 0 ? from : till) = args[i].toUInt(&ok);
        }
        if (!ok) {
            std::fprintf(stderr, "usage: %s [FROM TILL] [--baud N]   (1 <= FROM <= TILL <= 255)\n", argv[0]);
            return 2;
        }
    }
    if (from < 1 || till > 255 || from > till) return 2;

    linesim::TLineSim line({});  // nobody answers
    line.Start();
    const QString port = QString::fromStdString(line.ClientPath());

    QElapsedTimer clock;
    auto boxes = std::make_unique<TTimingBoxes>(clock);
    TTimingBoxes& timing = *boxes;
    TFormMainOptions options;
    options.DriverFolder = TARVEL_BENCH_DRIVER_FOLDER "/";
    options.MessageBoxes = std::move(boxes);
    options.ListPorts = [] { return std::vector<std::string>{}; };
    options.InitialPort = port;
    TFormMain form(std::move(options));
    form.show();

    if (Child<QComboBox>(form, "cmbDriver")->count() != kDriverCount + 1) {
        std::fprintf(stderr, "the window did not load the %d drivers of %s\n", kDriverCount,
                     TARVEL_BENCH_DRIVER_FOLDER);
        return 2;
    }
    auto* speeds = Child<QComboBox>(form, "cmbBaudRate");
    if (speeds->findText(QString::number(baudRate)) < 0) speeds->addItem(QString::number(baudRate));
    speeds->setCurrentText(QString::number(baudRate));
    Child<QLineEdit>(form, "cedDelayPauseRead")->setText(QString::number(kDelayBeforeReadMs));
    Child<QLineEdit>(form, "teAddressFrom")->setText(QString::number(from));
    Child<QLineEdit>(form, "teAddressTill")->setText(QString::number(till));
    Child<QLineEdit>(form, "teTimeout")->setText(QString::number(kReadTimeoutMs));
    QAction* start = Child<QAction>(form, "acSearchStart");
    // The port opens on the line's thread: the start command is offered once
    // the window has been told.
    {
        QEventLoop opening;
        QObject::connect(start, &QAction::changed, &opening, [&] {
            if (start->isEnabled()) opening.quit();
        });
        QTimer::singleShot(kOpenWaitMs, &opening, &QEventLoop::quit);
        Child<QAction>(form, "acOpenPort")->trigger();
        if (!start->isEnabled()) opening.exec();
    }
    if (!start->isEnabled()) {
        std::fprintf(stderr, "the port %s did not open\n", port.toUtf8().constData());
        return 2;
    }

    // The window's first painting is no part of the search.
    QTimer::singleShot(kSettleMs, &app, &QCoreApplication::quit);
    app.exec();

    const unsigned addresses = till - from + 1;
    const unsigned probes = addresses * kDriverCount;
    std::printf("window search %u ... %u, %d drivers, %u probes, delay %d ms, timeout %d ms, %lu bit/s\n", from, till,
                kDriverCount, probes, kDelayBeforeReadMs, kReadTimeoutMs, baudRate);
    std::fflush(stdout);

    qint64 lastTickNs = 0;
    std::vector<qint64> gapsNs;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickIntervalMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gapsNs.push_back(now - lastTickNs);
        lastTickNs = now;
    });
    unsigned steps = 0;
    QObject::connect(Child<QProgressBar>(form, "pbSearch"), &QProgressBar::valueChanged,
                     [&steps](int aValue) { steps += aValue > 0 ? 1 : 0; });

    clock.start();
    ticker.start();
    start->trigger();
    const int result = app.exec();
    ticker.stop();
    if (result != 0 || timing.fEndedAtNs < 0) return 2;
    gapsNs.push_back(timing.fEndedAtNs - lastTickNs);
    std::sort(gapsNs.begin(), gapsNs.end());

    std::size_t requests = 0;
    std::size_t requestBytes = 0;
    for (const linesim::TRequestRecord& record : line.Requests()) {
        ++requests;
        requestBytes += record.fRequest.fFrame.size();
    }
    if (steps != addresses || requests != probes) {
        std::fprintf(stderr, "the search did not run as asked: %u steps, %zu requests on the line\n", steps, requests);
        return 2;
    }

    const double wallMs = static_cast<double>(timing.fEndedAtNs) / 1e6;
    const double bareFloorMs = probes * static_cast<double>(kDelayBeforeReadMs + kReadTimeoutMs);
    const double wireMs = static_cast<double>(requestBytes) * 10.0 * 1000.0 / static_cast<double>(baudRate);
    const double gapMs = static_cast<double>(gapsNs.back()) / 1e6;
    std::printf("wall time            %10.1f ms  (start command to end-of-search box)\n", wallMs);
    std::printf("floor                %10.1f ms  (%u x %d ms + wire time %.1f ms)\n", bareFloorMs + wireMs, probes,
                kDelayBeforeReadMs + kReadTimeoutMs, wireMs);
    std::printf("wall / floor         %10.4f\n", wallMs / (bareFloorMs + wireMs));
    std::printf("overhead per probe   %10.3f ms  (over the bare floor)\n", (wallMs - bareFloorMs) / probes);
    std::printf("longest timer gap    %10.1f ms  (timer every %d ms; goal <= %.0f ms: %s)\n", gapMs, kTickIntervalMs,
                kTickGapGoalMs, gapMs <= kTickGapGoalMs ? "met" : "missed");
    std::printf("timer gaps           %10.1f ms at the 99th percentile\n",
                static_cast<double>(gapsNs[gapsNs.size() * 99 / 100]) / 1e6);
    return 0;
}
