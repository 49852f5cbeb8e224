// The span marked on the chart: selected with Shift and a drag, shown as a
// band that stays on its time, summed up in the statistics table over both
// its ends, told in a line of text, cleared by Escape or its button.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <vector>

#include "chart_span.h"
#include "form_chart.h"
#include "ui_test_support.h"

namespace {

constexpr double kStart = 1.8e12;  // ms since the epoch, in 2027

TPollReading Reading(double aX, double aY, double aTemp) {
    TPollReading r;
    r.fSensor.fDeviceName = "Д";
    r.fSensor.fAddress = 1;
    r.fResultX = crOK;
    r.fAngleX = aX;
    r.fResultY = std::isnan(aY) ? crNoAnswer : crOK;
    r.fAngleY = std::isnan(aY) ? 0.0 : aY;
    r.fResultT = crOK;
    r.fTemp1 = aTemp;
    r.fTemp2 = aTemp + 0.5;
    return r;
}

class ChartSpanTest : public ::testing::Test {
protected:
    ChartSpanTest() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~ChartSpanTest() override { QLocale::setDefault(QLocale::c()); }

    // 300 readings a second apart; X wanders, every seventh Y failed.
    void Feed() {
        for (int i = 0; i < 300; ++i) {
            const double x = std::sin(i * 0.37) + i / 150.0;
            const double y = i % 7 == 3 ? NAN : std::cos(i * 0.11) * 0.5;
            fReadings.push_back({kStart + i * 1000.0, x, y});
            fChart.AddReading(Reading(x, y, 20.0 + i / 10.0), kStart + i * 1000.0);
        }
        fChart.Redraw();
    }
    QString Cell(int aRow, int aColumn) {
        return fChart.findChild<QTableWidget*>("sgStatistics")->item(aRow, aColumn)->text();
    }
    TChartSpanSelection& Span() { return *fChart.SpanSelection(); }
    void Show() {
        fChart.resize(1000, 640);
        fChart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fChart));
        fChart.Redraw();
    }
    // The viewport point at aFraction of the plot's width, halfway down.
    QPoint At(double aFraction) {
        QChartView* view = fChart.ChartView();
        const QRectF plot = view->chart()->plotArea();
        return view->mapFromScene(QPointF(plot.left() + plot.width() * aFraction, plot.center().y()));
    }
    // The time at aFraction of the visible span.
    double TimeOf(double aFraction) {
        const TTimeSpan visible = fChart.VisibleSpan();
        return visible.fFrom + (visible.fTill - visible.fFrom) * aFraction;
    }
    void ShiftDrag(double aFrom, double aTo) {
        QWidget* viewport = fChart.ChartView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, At(aFrom));
        QTest::mouseMove(viewport, At((aFrom + aTo) / 2));
        QTest::mouseMove(viewport, At(aTo));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ShiftModifier, At(aTo));
    }
    // How many pixels of the band's tint (a pale blue: its colour over the
    // white plot) a column of the plot has, over its top fifth.
    int Tinted(double aFraction) {
        QChartView* view = fChart.ChartView();
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view->render(&painter);
        painter.end();
        const QRectF plot = view->chart()->plotArea();
        int count = 0;
        for (int k = 1; k < 20; ++k) {
            const QPoint p = view->mapFromScene(
                QPointF(plot.left() + plot.width() * aFraction, plot.top() + plot.height() * k / 100.0));
            const QColor c = image.pixelColor(p);
            count += c.blue() >= 230 && c.green() >= 205 && c.red() >= 180 && c.red() <= 230;
        }
        return count;
    }

    struct TRow {
        double fTime;
        double fX;
        double fY;
    };
    std::vector<TRow> fReadings;
    TFormChart fChart;
};

TEST_F(ChartSpanTest, TheTableSumsUpTheSelectedSpanWithBothEndsIncluded) {
    Feed();
    struct TCase {
        double fFrom, fTill;  // seconds after the first reading
        const char* fWhat;
    };
    const TCase cases[] = {
        {10, 20, "both ends on readings"},
        {20, 10, "ends given in reverse"},
        {10.5, 19.5, "both ends between readings"},
        {100, 100, "one instant, on a reading"},
        {0, 299, "every reading"},
        {-50, 3.5, "starting before the first"},
        {400, 500, "after the last: nothing"},
    };
    for (const TCase& c : cases) {
        Span().Select({kStart + c.fFrom * 1000.0, kStart + c.fTill * 1000.0});
        const double from = kStart + std::min(c.fFrom, c.fTill) * 1000.0;
        const double till = kStart + std::max(c.fFrom, c.fTill) * 1000.0;
        // Sums of the readings in [from, till], a plain loop.
        for (int row : {0, 1}) {
            std::vector<double> values;
            for (const TRow& r : fReadings)
                if (r.fTime >= from && r.fTime <= till && !std::isnan(row == 0 ? r.fX : r.fY))
                    values.push_back(row == 0 ? r.fX : r.fY);
            SCOPED_TRACE(std::string(c.fWhat) + (row == 0 ? ", X" : ", Y"));
            ASSERT_EQ(Cell(row, 0), QString::number(values.size()));
            if (values.empty()) {
                EXPECT_EQ(Cell(row, 1), QString());
                continue;
            }
            double mean = 0, low = INFINITY, high = -INFINITY;
            for (double v : values) {
                mean += v / double(values.size());
                low = std::min(low, v);
                high = std::max(high, v);
            }
            double squares = 0;
            for (double v : values) squares += (v - mean) * (v - mean);
            const double deviation = values.size() > 1 ? std::sqrt(squares / double(values.size() - 1)) : 0;
            const auto text = [](double aValue) { return QLocale().toString(aValue, 'f', 4); };
            EXPECT_EQ(Cell(row, 1), text(mean));
            EXPECT_EQ(Cell(row, 2), text(deviation));
            EXPECT_EQ(Cell(row, 3), text(low));
            EXPECT_EQ(Cell(row, 4), text(high));
            EXPECT_EQ(Cell(row, 5), text(high - low));
        }
    }
    // The caption over the table says which span it sums up.
    const auto captioned = [this](const char* aText) {
        for (const QLabel* label : fChart.findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(aText)) return true;
        return false;
    };
    EXPECT_TRUE(captioned("Статистика выделенного интервала"));
    // Cleared: the visible span's ten minutes again, every reading.
    Span().Clear();
    EXPECT_EQ(Cell(0, 0), "300");
    EXPECT_TRUE(captioned("Статистика видимого участка"));
    EXPECT_FALSE(captioned("Статистика выделенного интервала"));
    EXPECT_FALSE(Span().Selected().has_value());
}

TEST_F(ChartSpanTest, AnotherSensorChosenKeepsTheSpanAndSumsUpItsOwnReadings) {
    Feed();
    // A second sensor, read every other second from the 100th on.
    for (int i = 100; i < 300; i += 2) {
        TPollReading r = Reading(1.0, 2.0, 30.0);
        r.fSensor.fAddress = 2;
        fChart.AddReading(r, kStart + i * 1000.0);
    }
    Span().Select({kStart + 90000, kStart + 120000});
    EXPECT_EQ(Cell(0, 0), "31");
    auto* sensors = fChart.findChild<QComboBox*>("cmbSensor");
    ASSERT_EQ(sensors->count(), 2);
    sensors->setCurrentIndex(1);
    ASSERT_TRUE(Span().Selected().has_value());
    EXPECT_EQ(Span().Selected()->fFrom, kStart + 90000);
    EXPECT_EQ(Cell(0, 0), "11") << "100, 102 ... 120";
}

TEST_F(ChartSpanTest, TheLineTellsTheSpanInLocalTimeAndItsLength) {
    const double from = double(QDateTime(QDate(2026, 12, 18), QTime(5, 10, 3)).toMSecsSinceEpoch());
    const double till = double(QDateTime(QDate(2026, 12, 18), QTime(5, 42, 17)).toMSecsSinceEpoch());
    EXPECT_EQ(TChartSpanSelection::SpanText({from, till}),
              "Выделенный интервал: 18.12.2026 05:10:03 — 18.12.2026 05:42:17, 32 мин 14 с");
    const struct {
        double fMs;
        const char* fText;
    } lengths[] = {
        {0, "0,0 с"},
        {2549, "2,5 с"},
        {9940, "9,9 с"},
        {14000, "14 с"},
        {59600, "1 мин 00 с"},
        {60e3 * 32 + 14e3, "32 мин 14 с"},
        {3600e3 + 5 * 60e3 + 3e3, "1 ч 05 мин 03 с"},
        {26 * 3600e3, "26 ч 00 мин 00 с"},
    };
    for (const auto& l : lengths)
        EXPECT_EQ(TChartSpanSelection::LengthText(l.fMs), QString::fromUtf8(l.fText)) << l.fMs;

    // The window shows it under the chart while the span is selected.
    Feed();
    auto* line = fChart.findChild<QLabel*>("lblSpan");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isHidden());
    Span().Select({kStart + 5000, kStart + 65000});
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), TChartSpanSelection::SpanText({kStart + 5000, kStart + 65000}));
    EXPECT_TRUE(line->text().endsWith("1 мин 00 с"));
}

TEST_F(ChartSpanTest, AShiftDragSelectsAndPausesAPlainDragStillPans) {
    Feed();
    Show();
    ASSERT_TRUE(fChart.Following());
    const TTimeSpan visible = fChart.VisibleSpan();
    ShiftDrag(0.6, 0.8);
    ASSERT_TRUE(Span().Selected().has_value());
    // Within a pixel's time of where it was pressed and released.
    const double pixelMs = (visible.fTill - visible.fFrom) / fChart.ChartView()->chart()->plotArea().width();
    EXPECT_NEAR(Span().Selected()->fFrom, TimeOf(0.6), 1.5 * pixelMs);
    EXPECT_NEAR(Span().Selected()->fTill, TimeOf(0.8), 1.5 * pixelMs);
    EXPECT_FALSE(fChart.Following()) << "selecting pauses following";
    EXPECT_EQ(fChart.findChild<QPushButton*>("btnPause")->text(), "Продолжить");
    EXPECT_EQ(fChart.VisibleSpan().fFrom, visible.fFrom) << "the drag did not pan";
    EXPECT_TRUE(fChart.findChild<QPushButton*>("btnClearSpan")->isEnabled());

    // Dragged leftwards: the same span, its ends in order.
    ShiftDrag(0.8, 0.6);
    EXPECT_NEAR(Span().Selected()->fFrom, TimeOf(0.6), 1.5 * pixelMs);
    EXPECT_NEAR(Span().Selected()->fTill, TimeOf(0.8), 1.5 * pixelMs);

    // A Shift click selects nothing and keeps the span.
    const TTimeSpan selected = *Span().Selected();
    QWidget* viewport = fChart.ChartView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, At(0.3));
    EXPECT_EQ(Span().Selected()->fFrom, selected.fFrom);

    // Without Shift the drag pans, as before; the span stays in time.
    QTest::mousePress(viewport, Qt::LeftButton, {}, At(0.5));
    QTest::mouseMove(viewport, At(0.75));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, At(0.75));
    EXPECT_NEAR(fChart.VisibleSpan().fFrom, visible.fFrom - (visible.fTill - visible.fFrom) / 4, 2 * pixelMs);
    EXPECT_EQ(Span().Selected()->fFrom, selected.fFrom);
    EXPECT_EQ(Span().Selected()->fTill, selected.fTill);
}

TEST_F(ChartSpanTest, TheBandStaysOnItsTimeThroughZoomAndIsClearedByEscapeOrItsButton) {
    Feed();
    Show();
    const TTimeSpan visible = fChart.VisibleSpan();
    fChart.btnPauseClick();
    const double width = visible.fTill - visible.fFrom;
    // The span is the visible span's 70 % .. 80 %.
    Span().Select({visible.fFrom + width * 0.7, visible.fFrom + width * 0.8});
    EXPECT_GE(Tinted(0.75), 15);
    EXPECT_EQ(Tinted(0.5), 0);
    EXPECT_EQ(Tinted(0.9), 0);
    // Zoomed in twice about the right edge: the span now lies at 40 % .. 60 %.
    fChart.ZoomTime(0.5, 1.0);
    EXPECT_GE(Tinted(0.5), 15);
    EXPECT_EQ(Tinted(0.3), 0);
    EXPECT_EQ(Tinted(0.75), 0);
    EXPECT_EQ(Span().Selected()->fFrom, visible.fFrom + width * 0.7) << "the span is in time";

    fChart.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fChart));
    QTest::keyClick(&fChart, Qt::Key_Escape);
    EXPECT_FALSE(Span().Selected().has_value());
    EXPECT_EQ(Tinted(0.5), 0);
    EXPECT_TRUE(fChart.findChild<QLabel*>("lblSpan")->isHidden());

    Span().Select({visible.fFrom, visible.fTill});
    fChart.findChild<QPushButton*>("btnClearSpan")->click();
    EXPECT_FALSE(Span().Selected().has_value());
    EXPECT_FALSE(fChart.findChild<QPushButton*>("btnClearSpan")->isEnabled());
}

}  // namespace
