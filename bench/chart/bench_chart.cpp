// The chart window holding 24 hours of 1 Hz readings of 8 sensors: how long
// a repaint of the whole day takes (the reduced series drawn offscreen into
// a 1200×600 image), what an append costs with few and with many readings
// stored, and the resident memory the day's readings take (held from the
// start of polling, whether the chart is open or not).
//
//   bench_chart [REPAINTS]
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench_clock.h"
#include "form_chart.h"
#include "reading_series.h"

namespace {

using bench_clock::MsSince;
using bench_clock::TClock;
using bench_clock::ThreadCpuMs;

constexpr int kSensors = 8;
constexpr int kDay = 24 * 3600;
constexpr double kStart = 1.8e12;

TPollReading Reading(int aSensor, int aSecond) {
    TPollReading r;
    r.fSensor.fDeviceName = "Датчик";
    r.fSensor.fAddress = std::uint8_t(aSensor + 1);
    r.fResultX = r.fResultY = crOK;
    r.fResultT = crOK;
    const double t = aSecond / 3600.0;
    r.fAngleX = 0.5 * std::sin(t) + 0.001 * std::sin(aSecond * 0.7) + aSensor;
    r.fAngleY = -0.3 * std::cos(t * 0.5) + 0.002 * std::cos(aSecond * 1.3);
    r.fTemp1 = 20 + 3 * std::sin(t / 4);
    r.fTemp2 = 21 + 2 * std::cos(t / 5);
    return r;
}

// Nanoseconds per append of aCount readings to a store that already holds
// aHeld.
double NsPerAppend(std::size_t aHeld, std::size_t aCount) {
    TReadingSeries series;
    for (std::size_t i = 0; i < aHeld; ++i) series.Append({double(i), 0.1, 0.2, 20});
    const auto start = TClock::now();
    for (std::size_t i = 0; i < aCount; ++i) series.Append({double(aHeld + i), 0.1 * double(i & 7), 0.2, 20});
    const double ns = MsSince(start) * 1e6 / double(aCount);
    if (series.Size() != aHeld + aCount) std::abort();
    return ns;
}

// This process's resident memory (VmRSS), in kB.
long RssKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int repaints = argc > 1 ? std::atoi(argv[1]) : 50;

    TFormChart chart;
    chart.resize(1200, 800);
    chart.findChild<QComboBox*>("cmbSpan")->setCurrentIndex(4);  // 24 h
    const long rssBefore = RssKb();
    auto start = TClock::now();
    for (int second = 0; second < kDay; ++second)
        for (int sensor = 0; sensor < kSensors; ++sensor)
            chart.AddReading(Reading(sensor, second), kStart + second * 1000.0);
    const double fillMs = MsSince(start);
    std::size_t points = 0;
    for (int i = 0; i < kSensors; ++i) points += chart.SeriesOf(i)->Size();
    std::printf("readings held: %zu (%d sensors x %d s), handed to the window in %.0f ms (%.0f ns each)\n", points,
                kSensors, kDay, fillMs, fillMs * 1e6 / double(points));
    const long rssGrowth = RssKb() - rssBefore;
    std::printf("resident memory of the day's readings: %ld kB (%.1f bytes a reading, %zu bytes stored)\n", rssGrowth,
                double(rssGrowth) * 1024.0 / double(points), sizeof(TReadingPoint));

    QChartView* view = chart.ChartView();
    view->resize(1200, 600);
    chart.show();
    QApplication::processEvents();
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);

    // Each repaint: the reduced series of the visible day made anew (a
    // reading came), then the chart view painted into the image.
    std::vector<double> times, reduceTimes, cpuTimes;
    auto* sensorBox = chart.findChild<QComboBox*>("cmbSensor");
    for (int i = 0; i < repaints; ++i) {
        sensorBox->setCurrentIndex(i % kSensors);  // draws once, untimed
        start = TClock::now();
        const double cpuStart = ThreadCpuMs();
        chart.Redraw();
        reduceTimes.push_back(MsSince(start));
        QPainter painter(&image);
        view->render(&painter, QRectF(0, 0, 1200, 600));
        painter.end();
        times.push_back(MsSince(start));
        cpuTimes.push_back(ThreadCpuMs() - cpuStart);
    }
    const auto report = [](const char* aWhat, std::vector<double> aTimes) {
        std::sort(aTimes.begin(), aTimes.end());
        double sum = 0;
        for (double t : aTimes) sum += t;
        std::printf("%s: mean %.2f ms, median %.2f ms, p90 %.2f ms, max %.2f ms over %zu\n", aWhat,
                    sum / double(aTimes.size()), aTimes[aTimes.size() / 2], aTimes[aTimes.size() * 9 / 10],
                    aTimes.back(), aTimes.size());
    };
    // The store's part alone: the four reduced series and the four
    // statistics of one sensor's day, in the one pass a repaint makes.
    std::vector<double> storeTimes;
    const TTimeSpan day{kStart, kStart + kDay * 1000.0};
    for (int i = 0; i < repaints; ++i) {
        const TReadingSeries& series = *chart.SeriesOf(i % kSensors);
        start = TClock::now();
        std::size_t n = 0;
        const TSpanSummary summary = series.Summarize(day, 1000);
        for (int channel = 0; channel < rcCount; ++channel)
            n += summary.fReduced[channel].size() + summary.fStatistics[channel].fCount;
        storeTimes.push_back(MsSince(start));
        if (n == 0) std::abort();
    }
    report("repaint of 24 h (reduce + render 1200x600)", times);
    report("  the same in the thread's CPU time", cpuTimes);
    report("  of which the store's part (4 reduced series, 4 statistics)", storeTimes);
    report("  of which the reduced series and axes", reduceTimes);
    if (argc > 2) image.save(QString::fromLocal8Bit(argv[2]));

    const double few = NsPerAppend(10'000, 100'000);
    const double many = NsPerAppend(700'000, 100'000);
    std::printf("append to the store: %.1f ns at 10 000 readings, %.1f ns at 700 000 readings\n", few, many);
    return 0;
}
