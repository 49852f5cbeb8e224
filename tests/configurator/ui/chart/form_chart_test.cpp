// The chart window: what readings it draws, in which units, where its span
// lies (following, paused, zoomed, panned), its statistics and its relative
// view; and the main window's button that opens it and hands it readings.
#include <QApplication>
#include <QCategoryAxis>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <QValueAxis>

#include <cmath>

#include "form_chart.h"
#include "reading_store.h"
#include "ui_test_support.h"

namespace {

// Feeds a chart window made-up readings at fixed times and checks the drawn points, painted
// pixels, ticks, statistics cells and visible span. One fixture owns a bare chart and adds
// readings to it directly; another test builds the chart over a filled store, and the last two go
// through the main window with a fake device on a pseudo-terminal. Readings added directly need a
// Redraw before points or cells are checked. Times are whole milliseconds, which a double holds
// exactly, so points can be compared for equality.
constexpr double kStart = 1.8e12;  // ms since the epoch, in 2027

// X and the temperatures are marked as read, and only Y can be made to fail here; a test that
// wants another failure overwrites the field afterwards.
TPollReading Reading(const std::string& aName, std::uint8_t aAddress, double aX, double aY, double aTemp = 20.0,
                     TCommandResult aResultY = crOK) {
    TPollReading r;
    r.fSensor.fDeviceName = aName;
    r.fSensor.fAddress = aAddress;
    r.fResultX = crOK;
    r.fAngleX = aX;
    r.fResultY = aResultY;
    r.fAngleY = aY;
    r.fResultT = crOK;
    r.fTemp1 = aTemp;
    r.fTemp2 = aTemp + 0.5;
    return r;
}

// Matches by prefix because the unit follows in the name and changes with the setting. ADD_FAILURE
// records a miss without ending the test, and the caller then gets null.
QLineSeries* Series(TFormChart& aChart, const QString& aPrefix) {
    for (QAbstractSeries* s : aChart.ChartView()->chart()->series())
        if (s->name().startsWith(aPrefix)) return static_cast<QLineSeries*>(s);
    ADD_FAILURE() << aPrefix.toStdString();
    return nullptr;
}

class FormChartTest : public ::testing::Test {
protected:
    // Gives the decimal commas the expected texts have. fChart is a member and already built when
    // this body runs, so the commas must come from text formatted later, not from a locale taken
    // in the chart's constructor.
    FormChartTest() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~FormChartTest() override { QLocale::setDefault(QLocale::c()); }

    // aCount readings of sensor "Д" #1 a second apart: X = i/100, Y = -i/100,
    // temperatures 20 + i and 20.5 + i.
    void Feed(int aCount, int aFrom = 0) {
        // The index sets both value and time, so a second call can carry on from the first:
        // Feed(10, 100) adds X = 1.00 to 1.09 at 100 to 109 s after kStart.
        for (int i = aFrom; i < aFrom + aCount; ++i)
            fChart.AddReading(Reading("Д", 1, i / 100.0, -i / 100.0, 20.0 + i), kStart + i * 1000.0);
        fChart.Redraw();
    }
    // Rows are X, Y, temperature 1 and temperature 2. Of the columns, 0 is the number of readings,
    // 3 the minimum, 4 the maximum and 5 the peak to peak.
    QString Cell(int aRow, int aColumn) {
        return fChart.findChild<QTableWidget*>("sgStatistics")->item(aRow, aColumn)->text();
    }
    void Click(const char* aName) { fChart.findChild<QPushButton*>(aName)->click(); }

    TFormChart fChart;
};

TEST_F(FormChartTest, ReadingsAppearInTheSeriesAndFailedOnesAreLeftOut) {
    Feed(10);
    // Good X, failed Y: X's line ends at 10 s, Y's at 9 s, where i = 9 gave -0.09. The failed Y
    // carries 0.0, which would be the last point if it were drawn.
    fChart.AddReading(Reading("Д", 1, 0.5, 0.0, 20.0, crNoAnswer), kStart + 10000);
    fChart.Redraw();
    const QList<QPointF> x = fChart.DrawnPoints(rcX);
    ASSERT_FALSE(x.empty());
    EXPECT_EQ(x.back(), QPointF(kStart + 10000, 0.5));
    EXPECT_EQ(fChart.DrawnPoints(rcY).back(), QPointF(kStart + 9000, -0.09)) << "Y failed last";
    // The eleventh reading drops back to 20, so the last point is not the highest: the maximum of
    // temperature 2 comes from i = 9, 20 + 9 + 0.5 = 29.5.
    EXPECT_EQ(fChart.DrawnPoints(rcTemp1).back().y(), 20.0);
    EXPECT_EQ(fChart.DrawnPoints(rcTemp2).back().y(), 20.5);
    // Statistics of the visible span: 11 X readings, 10 Y readings.
    EXPECT_EQ(Cell(0, 0), "11");
    EXPECT_EQ(Cell(1, 0), "10");
    EXPECT_EQ(Cell(1, 3), "-0,0900");  // minimum of Y
    EXPECT_EQ(Cell(0, 5), "0,5000");   // peak to peak of X
    EXPECT_EQ(Cell(3, 0), "11");       // temperature 2
    EXPECT_EQ(Cell(3, 4), "29,50");    // its maximum
}

TEST_F(FormChartTest, TheLinesAreDrawnWhereTheAxesPutThem) {
    // X rises from 0 to 1.2 over two minutes, Y stays at -1: drawn in their
    // pens' colours at the places the axes give, inside the plot area.
    fChart.resize(900, 600);
    for (int i = 0; i <= 120; ++i) fChart.AddReading(Reading("Д", 1, i / 100.0, -1.0), kStart + i * 1000.0);
    // The plot area gets its size when the window is shown and laid out, so this comes before the
    // redraw and the measuring below.
    fChart.show();
    QTest::qWait(20);
    fChart.Redraw();
    QChartView* view = fChart.ChartView();
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->render(&painter);
    painter.end();

    const QRectF plot = view->chart()->plotArea();
    const auto* axis = static_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).front());
    const TTimeSpan span = fChart.VisibleSpan();
    // The time's share of the visible span is measured from the left edge, the value's share of
    // the axis range upwards from the bottom, since pixel rows grow downwards. A time halfway
    // through the span gives the middle column.
    const auto pixelAt = [&](double aTime, double aValue) {
        return view->mapFromScene(
            QPointF(plot.left() + (aTime - span.fFrom) / (span.fTill - span.fFrom) * plot.width(),
                    plot.bottom() - (aValue - axis->min()) / (axis->max() - axis->min()) * plot.height()));
    };
    // Searches a 5 by 5 pixel square, as rounding can put the line slightly off the computed
    // place; the colour itself must match exactly.
    const auto colourNear = [&](QPoint aAt, QColor aColour) {
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (image.pixelColor(aAt + QPoint(dx, dy)).rgb() == aColour.rgb()) return true;
        return false;
    };
    const QColor colourX = Series(fChart, "X")->pen().color();
    const QColor colourY = Series(fChart, "Y")->pen().color();
    ASSERT_NE(colourX.rgb(), colourY.rgb());
    // At 10, 60 and 110 s X is 0.1, 0.6 and 1.1. The last check looks at 0.5, 0.0 and -0.5
    // instead, well away from the line.
    for (int i : {10, 60, 110}) {
        EXPECT_TRUE(colourNear(pixelAt(kStart + i * 1000.0, i / 100.0), colourX)) << "X at " << i;
        EXPECT_TRUE(colourNear(pixelAt(kStart + i * 1000.0, -1.0), colourY)) << "Y at " << i;
        EXPECT_FALSE(colourNear(pixelAt(kStart + i * 1000.0, 0.6 - i / 100.0), colourX))
            << "nothing where X is not, at " << i;
    }
    // Nothing spills out of the plot area (the span starts 8 min before the
    // first reading: the left half of the plot stays empty).
    EXPECT_FALSE(colourNear(pixelAt(span.fFrom + (span.fTill - span.fFrom) * 0.25, 0.0), colourX));
}

// The chart view as it would be painted.
QImage Rendered(QChartView* aView) {
    QImage image(aView->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    aView->render(&painter);
    return image;
}

// A line through a single point has no length, so a lone reading needs a mark of its own to be
// seen.
TEST_F(FormChartTest, ALoneReadingIsDrawnAsAVisibleDot) {
    fChart.resize(900, 600);
    // Its temperature failed: nothing drawn over X's dot.
    TPollReading reading = Reading("Д", 1, 0.2, -0.5);
    reading.fResultT = crNoAnswer;
    fChart.AddReading(reading, kStart);
    fChart.show();
    QTest::qWait(20);
    fChart.Redraw();
    ASSERT_EQ(fChart.DrawnPoints(rcX).size(), 1);
    QChartView* view = fChart.ChartView();
    const QImage image = Rendered(view);
    const QRectF plot = view->chart()->plotArea();
    const auto* axis = static_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).front());
    // The reading is the newest: at the right edge of the plot.
    const QPoint at = view->mapFromScene(
        QPointF(plot.right() - 1, plot.bottom() - (0.2 - axis->min()) / (axis->max() - axis->min()) * plot.height()));
    const QColor colour = Series(fChart, "X")->pen().color();
    // Counts pixels of X's exact colour in an 11 by 11 square round the expected place. The 9
    // asked for are what a dot of 3 by 3 pixels would give.
    int pixels = 0;
    for (int dx = -5; dx <= 5; ++dx)
        for (int dy = -5; dy <= 5; ++dy) pixels += image.pixelColor(at + QPoint(dx, dy)).rgb() == colour.rgb();
    EXPECT_GE(pixels, 9) << "more than a pixel or two";
}

TEST_F(FormChartTest, TicksFallOnRoundValues) {
    Feed(121);  // X 0..1.2, Y 0..-1.2, temperatures 20..140.5, over two minutes
    QChart* chart = fChart.ChartView()->chart();
    for (QAbstractAxis* abstract : chart->axes(Qt::Vertical)) {
        const auto* axis = static_cast<QValueAxis*>(abstract);
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        // Divides the step by the power of ten at or below it: for 0.2, log10 is about -0.7,
        // floored to -1, and 0.2 / 0.1 = 2. A round step leaves 1, 2 or 5.
        const double mantissa = axis->tickInterval() / std::pow(10.0, std::floor(std::log10(axis->tickInterval())));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << axis->tickInterval();
        // Ticks lie whole steps away from the anchor, so they are multiples of the step only if
        // the anchor is one too.
        const double steps = axis->tickAnchor() / axis->tickInterval();
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << "the ticks are multiples of the step";
    }
    // The ten minutes up to the newest reading: a tick every two minutes.
    auto* time = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).front());
    ASSERT_NE(time, nullptr);
    const TTimeSpan span = fChart.VisibleSpan();
    EXPECT_EQ(time->min(), span.fFrom);
    EXPECT_EQ(time->max(), span.fTill);
    EXPECT_GE(time->count(), 4);
    for (const QString& label : time->categoriesLabels()) {
        EXPECT_TRUE(label.endsWith(QStringLiteral(":00"))) << label.toStdString();
        // 120e3 ms is two minutes. kStart is itself a multiple of it, so the absolute time of a
        // tick can be tested.
        EXPECT_EQ(std::fmod(time->endValue(label), 120e3), 0.0) << label.toStdString();
    }
}

TEST(FormChartStoreTest, OpensWithTheReadingsKeptBeforeIt) {
    // Declared before the chart that reads from it, so it is destroyed after it. The fixture is
    // not used because the readings must be in the store before the chart is built.
    TReadingStore store;
    for (int i = 0; i < 5; ++i) store.Add(Reading("Д", 1, i / 100.0, 0.0), kStart + i * 1000.0);
    store.Add(Reading("Е", 7, 3.0, 4.0), kStart + 5000);
    TFormChart chart(store, nullptr);
    auto* box = chart.findChild<QComboBox*>("cmbSensor");
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Д, адрес 1"));
    EXPECT_EQ(chart.SeriesOf(0)->Size(), 5u);
    ASSERT_FALSE(chart.DrawnPoints(rcX).isEmpty());
    EXPECT_EQ(chart.DrawnPoints(rcX).front(), QPointF(kStart, 0.0));
    EXPECT_EQ(chart.DrawnPoints(rcX).back(), QPointF(kStart + 4000, 0.04));

    // Later readings come through the store too, a new sensor's included.
    const TPollReading later = Reading("Д", 1, 0.5, 0.0);
    // The store gets the reading and its time first, then the chart is told. ReadingAdded is given
    // no time, so the point at kStart + 6000 shows that the chart takes it from the store.
    store.Add(later, kStart + 6000);
    chart.ReadingAdded(later);
    const TPollReading other = Reading("Ж", 2, 1.0, 1.0);
    store.Add(other, kStart + 6000);
    chart.ReadingAdded(other);
    chart.Redraw();
    EXPECT_EQ(chart.DrawnPoints(rcX).back(), QPointF(kStart + 6000, 0.5));
    EXPECT_EQ(box->count(), 3);
}

TEST_F(FormChartTest, AnySensorWithReadingsCanBeChosen) {
    Feed(3);
    fChart.AddReading(Reading("Е", 7, 3.0, 4.0), kStart + 3000);
    auto* box = fChart.findChild<QComboBox*>("cmbSensor");
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("Е, адрес 7"));
    fChart.Redraw();
    // Three readings are kept but two points are drawn: the points do not count the readings, the
    // series does.
    EXPECT_EQ(fChart.DrawnPoints(rcX).size(), 2) << "the first sensor stays chosen";
    box->setCurrentIndex(1);
    EXPECT_EQ(fChart.DrawnPoints(rcX), QList<QPointF>({{kStart + 3000, 3.0}}));
    EXPECT_EQ(fChart.SeriesOf(0)->Size(), 3u);
}

TEST_F(FormChartTest, UnitsChangeAtOnce) {
    Feed(5);
    EXPECT_EQ(fChart.DrawnPoints(rcX).back().y(), 0.04);
    EXPECT_TRUE(Series(fChart, "X")->name().contains(QStringLiteral("°")));
    // Converts what is already drawn, with no Redraw: 0.04° becomes 144 seconds of arc. The
    // reading fed next has X = 0.05°, which is 180.
    fChart.SetInSeconds(true);
    EXPECT_TRUE(fChart.InSeconds());
    EXPECT_DOUBLE_EQ(fChart.DrawnPoints(rcX).back().y(), 0.04 * 3600) << "no reading needed";
    Feed(1, 5);
    EXPECT_TRUE(Series(fChart, "X")->name().contains(QStringLiteral("угл. с")));
    EXPECT_DOUBLE_EQ(fChart.DrawnPoints(rcX).back().y(), 0.05 * 3600);
    EXPECT_DOUBLE_EQ(fChart.DrawnPoints(rcX).front().y(), 0.0);
    EXPECT_EQ(Cell(0, 4), "180,0");  // maximum of X in seconds of arc
    EXPECT_EQ(Cell(2, 4), "25,00") << "the temperature keeps its degrees Celsius";
}

TEST_F(FormChartTest, FollowsTheNewestUntilPausedZoomedOrPanned) {
    auto* span = fChart.findChild<QComboBox*>("cmbSpan");
    span->setCurrentIndex(0);  // 1 min
    // The newest reading is at 99 s, so the one-minute span runs from 39 to 99 s. Both ends count,
    // which gives 61 readings.
    Feed(100);
    EXPECT_TRUE(fChart.Following());
    EXPECT_EQ(fChart.VisibleSpan().fTill, kStart + 99000);
    EXPECT_EQ(fChart.VisibleSpan().fFrom, kStart + 39000);
    EXPECT_EQ(Cell(0, 0), "61");

    Click("btnPause");
    // These readings are kept although neither the span nor the last drawn point moves. Resuming
    // jumps to the newest, and the span becomes 49 to 109 s.
    Feed(10, 100);
    EXPECT_FALSE(fChart.Following());
    EXPECT_EQ(fChart.VisibleSpan().fTill, kStart + 99000) << "paused: the span stays";
    EXPECT_EQ(fChart.DrawnPoints(rcX).back().x(), kStart + 99000);
    EXPECT_EQ(fChart.findChild<QPushButton*>("btnPause")->text(), QStringLiteral("Продолжить"));
    Click("btnPause");
    EXPECT_TRUE(fChart.Following());
    EXPECT_EQ(fChart.VisibleSpan().fTill, kStart + 109000);

    // Zooming in about the middle halves the span there; panning moves it.
    fChart.ZoomTime(0.5, 0.5);
    // Zooming ends the following just as pausing does. The 60 s span is halved about its middle,
    // 79 s, and becomes 64 to 94 s.
    EXPECT_FALSE(fChart.Following());
    EXPECT_EQ(fChart.VisibleSpan().fFrom, kStart + 64000);
    EXPECT_EQ(fChart.VisibleSpan().fTill, kStart + 94000);
    // Moves back by half the present width, 15 s, to 49 to 79 s: 31 readings, both ends counted.
    fChart.PanTime(-0.5);
    EXPECT_EQ(fChart.VisibleSpan().fFrom, kStart + 49000);
    EXPECT_EQ(Cell(0, 0), "31");
    Feed(1, 110);
    EXPECT_EQ(fChart.VisibleSpan().fTill, kStart + 79000);
    // Brings back the width chosen in the box, 60 s instead of the zoomed 30 s, and ends it at the
    // reading that came while panned.
    Click("btnFollow");
    EXPECT_EQ(fChart.VisibleSpan().fTill, kStart + 110000);
    EXPECT_EQ(fChart.VisibleSpan().fTill - fChart.VisibleSpan().fFrom, 60000);

    span->setCurrentIndex(4);  // 24 h
    EXPECT_EQ(fChart.VisibleSpan().fFrom, kStart + 110000 - 24 * 3600e3);
}

TEST_F(FormChartTest, TheWheelZoomsTheTimeAxisAndADragPansIt) {
    fChart.resize(1000, 600);
    fChart.show();
    Feed(700);  // 10 min span: 0:01:39 ... 0:11:39
    QTest::qWait(50);
    QChartView* view = fChart.ChartView();
    const QRectF plot = view->chart()->plotArea();
    ASSERT_GT(plot.width(), 100);
    const TTimeSpan before = fChart.VisibleSpan();

    // One notch forward at the plot's middle: the span narrows about it.
    const QPointF middle = view->mapFromScene(plot.center());
    // An angle of 120 is one notch of an ordinary wheel in Qt. The event goes to the viewport,
    // where a scroll area takes its mouse input.
    QWheelEvent wheel(middle, view->viewport()->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    const TTimeSpan zoomed = fChart.VisibleSpan();
    EXPECT_FALSE(fChart.Following());
    // One notch keeps 0.8 of the span: 600 s becomes 480 s. The middle may be off by up to 2 s, as
    // the position is rounded to a pixel and a pixel stands for 0.6 s or more.
    EXPECT_NEAR(zoomed.fTill - zoomed.fFrom, 0.8 * (before.fTill - before.fFrom), 1);
    EXPECT_NEAR((zoomed.fFrom + zoomed.fTill) / 2, (before.fFrom + before.fTill) / 2, 2000);

    // Dragging a quarter of the plot to the right shows earlier readings.
    const QPoint from = middle.toPoint();
    const QPoint to = from + QPoint(int(plot.width() / 4), 0);
    // A quarter of the plot is a quarter of the zoomed span, about 120 s. The tolerance of a
    // hundredth covers whole-pixel positions.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    const TTimeSpan panned = fChart.VisibleSpan();
    const double width = zoomed.fTill - zoomed.fFrom;
    EXPECT_NEAR(panned.fFrom, zoomed.fFrom - width / 4, width / 100);
    EXPECT_NEAR(panned.fTill - panned.fFrom, width, 1);

    // No reading came since the span was first taken, so following again must undo zoom and drag
    // and give the same two ends.
    Click("btnFollow");
    EXPECT_EQ(fChart.VisibleSpan().fTill, before.fTill);
    EXPECT_EQ(fChart.VisibleSpan().fFrom, before.fFrom);
}

TEST_F(FormChartTest, TheRelativeViewShowsReadingsAgainstTheTakenZero) {
    Feed(11);  // newest: X = 0.1, Y = -0.1
    // The newest reading becomes the zero and is subtracted: X's first point is 0 - 0.1 = -0.1,
    // Y's is 0 - (-0.1) = 0.1. The statistics shift too, except the peak to peak, which does not
    // depend on the zero.
    Click("btnZero");
    const QList<QPointF> x = fChart.DrawnPoints(rcX);
    EXPECT_NEAR(x.back().y(), 0.0, 1e-12);
    EXPECT_NEAR(x.front().y(), -0.1, 1e-12);
    EXPECT_NEAR(fChart.DrawnPoints(rcY).front().y(), 0.1, 1e-12);
    EXPECT_EQ(Cell(0, 4), "0,0000") << "maximum of X";
    EXPECT_EQ(Cell(0, 5), "0,1000") << "peak to peak unchanged";
    EXPECT_TRUE(fChart.findChild<QLabel*>("lblZero")->text().contains("0,1"));
    Click("btnAbsolute");
    EXPECT_NEAR(fChart.DrawnPoints(rcX).back().y(), 0.1, 1e-12);
    EXPECT_EQ(Cell(0, 4), "0,1000");
}

class FormChartWindowTest : public TWindowTest {
protected:
    // Answers at any address with fixed values, so no hardware is needed. The comma expressions
    // store the angle and then return crOK.
    class TDevice final : public TCustomInclinometerDevice {
    public:
        TDevice() { fDeviceName = "Датчик-Г"; }
        TCommandResult GetSensorAngleX(std::uint8_t, double& aAngle) override { return aAngle = 0.25, crOK; }
        TCommandResult GetSensorAngleY(std::uint8_t, double& aAngle) override { return aAngle = -0.5, crOK; }
        TCommandResult GetSensorTemperature(std::uint8_t, double& a1, double& a2) override {
            a1 = 22.0;
            a2 = 23.0;
            return crOK;
        }
    };
    TPseudoTerminal fLine;
    TDevice fDevice;
};

TEST_F(FormChartWindowTest, TheButtonOpensTheChartWhichThenGetsEveryReading) {
    ShowForm();
    OpenPortThroughWindow(fLine.SlavePath());
    AddFoundSensor(3, fDevice);
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    Control<QCheckBox>("cbRequest")->setChecked(true);
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(fForm->findChild<TFormChart*>(), nullptr) << "no chart until asked for";

    Control<QPushButton>("btnChart")->click();
    auto* chart = fForm->findChild<TFormChart*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    // The timer may have polled once more meanwhile.
    ASSERT_NE(chart->SeriesOf(0), nullptr);
    EXPECT_GE(chart->SeriesOf(0)->Size(), 1u);
    EXPECT_EQ(chart->SeriesOf(0)->Back().fY, -0.5);
    EXPECT_EQ(chart->findChild<QComboBox*>("cmbSensor")->itemText(0), QStringLiteral("Датчик-Г, адрес 3"));
    // The units follow the main window's box at once.
    EXPECT_FALSE(chart->InSeconds());
    Control<QRadioButton>("rgUnitsSeconds")->click();
    EXPECT_TRUE(chart->InSeconds());
    // Closing must not delete the chart: the pointer is used again below, and the second click
    // brings the same window back.
    chart->close();
    Control<QPushButton>("btnChart")->click();
    EXPECT_EQ(fForm->findChildren<TFormChart*>().size(), 1) << "the same window again";
    EXPECT_TRUE(chart->isVisible());
}

TEST_F(FormChartWindowTest, TheChartOpensWithTheReadingsTakenSincePollingBegan) {
    ShowForm();
    OpenPortThroughWindow(fLine.SlavePath());
    AddFoundSensor(3, fDevice);
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    Control<QCheckBox>("cbRequest")->setChecked(true);
    // Each cycle is awaited before the next is asked for, so at least two readings are in before
    // the chart exists.
    for (int i = 0; i < 2; ++i) {
        fForm->Poll().PollSelectedSensor();
        ASSERT_TRUE(AwaitLine());
    }
    Control<QPushButton>("btnChart")->click();
    auto* chart = fForm->findChild<TFormChart*>();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->SeriesOf(0), nullptr);
    EXPECT_GE(chart->SeriesOf(0)->Size(), 2u);
    EXPECT_EQ(chart->findChild<QComboBox*>("cmbSensor")->itemText(0), QStringLiteral("Датчик-Г, адрес 3"));
    EXPECT_FALSE(chart->DrawnPoints(rcY).isEmpty()) << "drawn at once";
    EXPECT_EQ(chart->DrawnPoints(rcY).back().y(), -0.5);
}

}  // namespace
