// A span of time the operator marks on the chart: a drag with Shift held,
// shown as a translucent band over the plot; while it is there the
// statistics table sums up that span instead of the visible one.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "reading_series.h"

class QAbstractAxis;
class QChartView;
class QGraphicsRectItem;
class QLabel;
class QPushButton;
class QWidget;

// What the selection asks of the chart it lies on.
class TVisibleSpanSource {
public:
    // The span of time the plot shows now.
    virtual TTimeSpan VisibleSpan() const = 0;

protected:
    ~TVisibleSpanSource() = default;
};

class TChartSpanSelection : public QObject {
    Q_OBJECT

public:
    // aVisible: the chart, asked for the span its plot shows; aView: its
    // view, whose viewport the drags come from; aTimeAxis: the time axis
    // (the band follows its range); aCaption: the label over the statistics
    // table, told which span the table sums up; aWindow: the window whose
    // Escape clears the span, and the owner.
    TChartSpanSelection(const TVisibleSpanSource& aVisible, QChartView* aView, QAbstractAxis* aTimeAxis,
                        QLabel* aCaption, QWidget* aWindow);

    // The selected span, its ends in order; none before a drag or after
    // Clear. It is a span of time: zooming and panning move its band, not it.
    const std::optional<TTimeSpan>& Selected() const { return fSelected; }
    // Selects aSpan (its ends in any order); Changed follows.
    void Select(const TTimeSpan& aSpan);

    // The line under the chart that tells the span, hidden without one.
    QLabel* TextLabel() const { return lblSpan; }
    QPushButton* ClearButton() const { return btnClearSpan; }

    // "Выделенный интервал: <start> — <end>, <length>", the times local as
    // the time axis shows them.
    static QString SpanText(const TTimeSpan& aSpan);
    // A length as "1 ч 05 мин 03 с", "32 мин 14 с", "14 с"; under ten
    // seconds with tenths ("2,5 с").
    static QString LengthText(double aMs);

    // The statistics aSummary gets from aSeries: over the selected span when
    // there is one (both ends included, as for the visible span), the
    // visible span's otherwise (aSummary unchanged).
    void ApplyTo(const TSeriesView& aSeries, TSpanSummary& aSummary) const;

signals:
    // A span was selected or cleared: the statistics are due anew.
    void Changed();
    // Shift and the left button were pressed on the plot: a drag begins,
    // its times taken from the visible span from now on.
    void DragStarted();

public slots:
    // Forgets the span (Changed follows when there was one); the table sums
    // up the visible span again.
    void Clear();

protected:
    // Shift + left button on the viewport starts a selection; the move and
    // the release of that press belong to it too. Other events go on to the
    // view (its wheel zoom and drag pan).
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    // The time under viewport x, within the visible span.
    double TimeAt(double aX) const;
    // The band over the plot from the span being dragged or the selected one.
    void PlaceBand();
    void UpdateTexts();

    const TVisibleSpanSource& fVisible;
    QChartView* fView;
    QLabel* fCaption;
    QString fCaptionText;  // the caption's own text, back when cleared
    QLabel* lblSpan = nullptr;
    QPushButton* btnClearSpan = nullptr;
    QGraphicsRectItem* fBand = nullptr;
    std::optional<TTimeSpan> fSelected;
    // The drag under way: where it was pressed and where the mouse is now.
    std::optional<TTimeSpan> fDrag;
    double fPressX = 0;
};
