#include "chart_plot.h"

#include <QChart>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "chart_ticks.h"

namespace {

// At most this many ticks on a value axis.
constexpr int kValueTicks = 8;

}  // namespace

TChartView::TChartView(QChart* aChart) : QChartView(aChart) {
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::NoRubberBand);
}

double TChartView::Fraction(double aX) const {
    const QRectF plot = chart()->plotArea();
    return plot.width() > 0 ? std::clamp((aX - plot.left()) / plot.width(), 0.0, 1.0) : 0.5;
}

void TChartView::wheelEvent(QWheelEvent* aEvent) {
    const int steps = aEvent->angleDelta().y();
    if (steps == 0) return;
    emit TimeZoomed(std::pow(0.8, steps / 120.0), Fraction(aEvent->position().x()));
    aEvent->accept();
}

void TChartView::mousePressEvent(QMouseEvent* aEvent) {
    if (aEvent->button() == Qt::LeftButton) {
        fDragX = aEvent->position().x();
        fDragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    aEvent->accept();
}

void TChartView::mouseMoveEvent(QMouseEvent* aEvent) {
    const double width = chart()->plotArea().width();
    if (fDragging && width > 0) {
        const double x = aEvent->position().x();
        emit TimePanned(-(x - fDragX) / width);
        fDragX = x;
    }
    aEvent->accept();
}

void TChartView::mouseReleaseEvent(QMouseEvent* aEvent) {
    fDragging = false;
    unsetCursor();
    aEvent->accept();
}

TReducedLines::TReducedLines(QChart* aChart) : QGraphicsItem(aChart), fChart(aChart) {
    // Above the plot area and its grid, below nothing that overlaps it.
    setZValue(100);
    QObject::connect(aChart, &QChart::plotAreaChanged, aChart, [this](const QRectF& aPlot) {
        prepareGeometryChange();
        fPlot = aPlot;
    });
    fPlot = aChart->plotArea();
}

void TReducedLines::paint(QPainter* aPainter, const QStyleOptionGraphicsItem*, QWidget*) {
    const double width = fSpan.fTill - fSpan.fFrom;
    if (fPlot.isEmpty() || !(width > 0)) return;
    aPainter->save();
    aPainter->setClipRect(fPlot);
    aPainter->setRenderHint(QPainter::Antialiasing, false);
    const double sx = fPlot.width() / width;
    QPolygonF polyline;
    for (const TLine& line : fLines) {
        if (line.fPoints.isEmpty() || !line.fSeries->isVisible()) continue;
        const double low = line.fAxis->min(), high = line.fAxis->max();
        const double sy = high > low ? fPlot.height() / (high - low) : 0.0;
        polyline.resize(line.fPoints.size());
        for (qsizetype i = 0; i < line.fPoints.size(); ++i) {
            const QPointF& p = line.fPoints[i];
            polyline[i] = {fPlot.left() + (p.x() - fSpan.fFrom) * sx, fPlot.bottom() - (p.y() - low) * sy};
        }
        // Cosmetic: the quick path for thin (and dashed) lines; it looks
        // the same with no transform.
        QPen pen = line.fSeries->pen();
        pen.setCosmetic(true);
        aPainter->setPen(pen);
        if (polyline.size() == 1) {
            // A lone reading: a dot that can be seen, in the line's colour.
            aPainter->setPen(Qt::NoPen);
            aPainter->setBrush(pen.color());
            aPainter->drawEllipse(polyline[0], kMarkerRadius, kMarkerRadius);
            aPainter->setBrush(Qt::NoBrush);
        } else {
            aPainter->drawPolyline(polyline);
        }
    }
    aPainter->restore();
}

void SetValueAxisRange(QValueAxis* aAxis, double aLow, double aHigh) {
    if (!(aLow <= aHigh)) {
        aLow = 0;
        aHigh = 1;
    }
    const double margin = aHigh > aLow ? (aHigh - aLow) * 0.05 : std::max(std::abs(aLow) * 0.01, 0.01);
    const double low = aLow - margin, high = aHigh + margin;
    // Ticks on round values, labelled with as many decimals as the step needs.
    const TTickSpacing ticks = NiceValueTicks(low, high, kValueTicks);
    if (!(ticks.fStep > 0)) {
        aAxis->setRange(low, high);
        return;
    }
    // The axis lays its labels out anew at each change: the step grows
    // before the range does and shrinks after, so that no layout ever has
    // an old fine step over a new wide range (thousands of labels).
    const bool wider = aAxis->tickType() != QValueAxis::TicksDynamic || ticks.fStep > aAxis->tickInterval();
    // A hair above the tick: the axis reaches its ticks by adding the step,
    // and a rounding error below zero would be labelled "-0.0".
    const double anchor = ticks.fAnchor + ticks.fStep * 1e-9;
    if (wider) {
        aAxis->setTickInterval(ticks.fStep);
        aAxis->setRange(low, high);
        aAxis->setTickAnchor(anchor);
    } else {
        aAxis->setTickAnchor(anchor);
        aAxis->setRange(low, high);
        aAxis->setTickInterval(ticks.fStep);
    }
    aAxis->setTickType(QValueAxis::TicksDynamic);
    const int decimals = std::max(0, int(-std::floor(std::log10(ticks.fStep) + 1e-9)));
    aAxis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}
