// The chart window's plot: the view that zooms and pans the time axis, the
// reduced series drawn straight onto the plot area, and the value axes'
// ranges on round ticks.
#pragma once

#include <QChartView>
#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <array>

#include "reading_series.h"

class QChart;
class QLineSeries;
class QValueAxis;

// The chart view that zooms the time axis with the wheel and pans it with a
// drag; it tells the window, which moves its span.
class TChartView : public QChartView {
    Q_OBJECT

public:
    explicit TChartView(QChart* aChart);

signals:
    // The wheel: the time axis zoomed by aFactor (below 1: in) about the
    // point at aAtFraction of the plot's width.
    void TimeZoomed(double aFactor, double aAtFraction);
    // A drag: the time axis panned by aFraction of the plot's width.
    void TimePanned(double aFraction);

protected:
    void wheelEvent(QWheelEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;

private:
    // aX's place across the plot area, 0 at its left, 1 at its right.
    double Fraction(double aX) const;

    double fDragX = 0;
    bool fDragging = false;
};

// The reduced series drawn straight onto the plot area: Qt Charts lays out
// every point of a line series anew at each change of its points or axes
// (most of a repaint's time with a day of readings), while a polyline of
// the few thousand reduced points costs next to nothing. The line series
// stay, empty, for the legend, their pens and the axes.
class TReducedLines : public QGraphicsItem {
public:
    struct TLine {
        const QLineSeries* fSeries = nullptr;  // its pen and visibility
        const QValueAxis* fAxis = nullptr;     // the axis of its values
        QList<QPointF> fPoints;                // (ms since the epoch, value shown)
    };

    explicit TReducedLines(QChart* aChart);
    void SetLines(std::array<TLine, rcCount> aLines, const TTimeSpan& aSpan) {
        fLines = std::move(aLines);
        fSpan = aSpan;
        update();
    }
    const QList<QPointF>& Points(TReadingChannel aChannel) const { return fLines[aChannel].fPoints; }

    QRectF boundingRect() const override { return fPlot; }
    void paint(QPainter* aPainter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    static constexpr double kMarkerRadius = 3.0;
    QChart* fChart;
    QRectF fPlot;
    TTimeSpan fSpan;
    std::array<TLine, rcCount> fLines;
};

// Sets aAxis to [aLow, aHigh] with a margin, its ticks on round values
// labelled with the decimals the step needs ([0, 1] for no values).
void SetValueAxisRange(QValueAxis* aAxis, double aLow, double aHigh);
