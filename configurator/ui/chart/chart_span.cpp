/*
 * Lets the user mark a span of time with a Shift-drag over the chart and puts that span's
 * statistics in place of the visible part's. An event filter on the view's viewport follows the
 * drag in fDrag, and Select() turns it into fSelected when the button is released. Both are kept
 * as times, not pixels, so PlaceBand() can put the band right again after a zoom, a pan or a
 * resize. Changed is emitted when the selection is set or removed, not while dragging; ApplyTo()
 * then supplies the figures.
 */
#include "chart_span.h"

#include <QAbstractAxis>
#include <QBrush>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QGraphicsRectItem>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPen>
#include <QPushButton>
#include <QShortcut>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// A press and release closer than this (pixels) is a click: no span.
constexpr double kLeastDragPixels = 3.0;
// Over the plot area and its grid, under the lines.
constexpr double kBandZ = 50.0;

// Rounded to a whole millisecond first, then shown in local time.
QString TimeText(double aMs) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(aMs))).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

}  // namespace

// The caption's text is copied here and put back when the selection goes, so the label must hold
// its usual words by now.
TChartSpanSelection::TChartSpanSelection(const TVisibleSpanSource& aVisible, QChartView* aView,
                                         QAbstractAxis* aTimeAxis, QLabel* aCaption, QWidget* aWindow)
    : QObject(aWindow), fVisible(aVisible), fView(aView), fCaption(aCaption), fCaptionText(aCaption->text()) {
    lblSpan = new QLabel;
    lblSpan->setObjectName(QStringLiteral("lblSpan"));
    lblSpan->setVisible(false);
    btnClearSpan = new QPushButton(tr("Сбросить интервал"));
    btnClearSpan->setObjectName(QStringLiteral("btnClearSpan"));
    btnClearSpan->setToolTip(
        tr("Снять выделенный интервал (Esc): статистика снова по видимому участку. Интервал "
           "выделяется перетаскиванием по графику с нажатой клавишей Shift"));
    btnClearSpan->setEnabled(false);
    connect(btnClearSpan, &QPushButton::clicked, this, &TChartSpanSelection::Clear);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), aWindow);
    connect(escape, &QShortcut::activated, this, &TChartSpanSelection::Clear);

    // A child of the chart, so its rectangle is in the same coordinates as plotArea().
    fBand = new QGraphicsRectItem(aView->chart());
    fBand->setZValue(kBandZ);
    // Width 0 makes the pen cosmetic: one pixel at any scale.
    fBand->setPen(QPen(QColor(40, 110, 200, 140), 0));
    fBand->setBrush(QColor(40, 110, 200, 45));
    fBand->setVisible(false);
    connect(aView->chart(), &QChart::plotAreaChanged, this, &TChartSpanSelection::PlaceBand);
    // rangeChanged with numeric ends belongs to QValueAxis, not to the base class, hence the cast.
    if (auto* axis = qobject_cast<QValueAxis*>(aTimeAxis))
        connect(axis, &QValueAxis::rangeChanged, this, &TChartSpanSelection::PlaceBand);
    // Mouse events reach a scroll area's viewport, not the view, so the filter has to sit there.
    aView->viewport()->installEventFilter(this);
}

void TChartSpanSelection::Select(const TTimeSpan& aSpan) {
    // The ends may come in either order: 5000 to 2000 is stored as 2000 to 5000. Texts and band
    // are updated before Changed, so listeners find the new state complete.
    fSelected = TTimeSpan{std::min(aSpan.fFrom, aSpan.fTill), std::max(aSpan.fFrom, aSpan.fTill)};
    fDrag.reset();
    UpdateTexts();
    PlaceBand();
    emit Changed();
}

void TChartSpanSelection::Clear() {
    fDrag.reset();
    // With nothing selected the statistics do not change, so Changed is not emitted. The band is
    // still redrawn, as Esc may have dropped a drag in progress.
    if (!fSelected) {
        PlaceBand();
        return;
    }
    fSelected.reset();
    UpdateTexts();
    PlaceBand();
    emit Changed();
}

void TChartSpanSelection::ApplyTo(const TSeriesView& aSeries, TSpanSummary& aSummary) const {
    // Only the statistics are replaced; the rest of aSummary still describes what the caller
    // summarized. Without a selection it is left as it came.
    if (fSelected) aSummary.fStatistics = aSeries.Summarize(*fSelected, 1).fStatistics;
}

QString TChartSpanSelection::SpanText(const TTimeSpan& aSpan) {
    return tr("Выделенный интервал: %1 — %2, %3")
        .arg(TimeText(aSpan.fFrom), TimeText(aSpan.fTill), LengthText(aSpan.fTill - aSpan.fFrom));
}

QString TChartSpanSelection::LengthText(double aMs) {
    // Below ten seconds the length is rounded to tenths: 3449 ms gives 34 tenths, shown as 3.4
    // with the locale's decimal sign. A negative length counts as 0.
    if (aMs < 10e3) return tr("%1 с").arg(QLocale().toString(std::round(std::max(aMs, 0.0) / 100.0) / 10.0, 'f', 1));
    // Rounded to seconds before the split, so that a carry reaches the minutes: 59,600 ms gives "1
    // мин 00 с". 3,725,400 ms is 3725 s, shown as "1 ч 02 мин 05 с".
    const long long seconds = std::llround(aMs / 1000.0);
    const long long hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    const auto two = [](long long aValue) { return QStringLiteral("%1").arg(aValue, 2, 10, QLatin1Char('0')); };
    if (hours > 0) return tr("%1 ч %2 мин %3 с").arg(hours).arg(two(minutes), two(rest));
    if (minutes > 0) return tr("%1 мин %2 с").arg(minutes).arg(two(rest));
    return tr("%1 с").arg(rest);
}

// True keeps the event from the view, so a Shift-drag does not also pan the chart; false lets it
// through. Shift is needed only at the press: after that fDrag alone decides.
bool TChartSpanSelection::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched != fView->viewport()) return false;
    switch (aEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto* event = static_cast<QMouseEvent*>(aEvent);
        if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ShiftModifier)) return false;
        // Told first: the chart may stop its axis for the drag.
        emit DragStarted();
        fPressX = event->position().x();
        // Taken after DragStarted, so the time is read from the axis as the listeners left it.
        const double at = TimeAt(fPressX);
        fDrag = TTimeSpan{at, at};
        PlaceBand();
        return true;
    }
    case QEvent::MouseMove: {
        if (!fDrag) return false;
        // Lies before fFrom in a drag to the left; PlaceBand() and Select() put the ends in order.
        fDrag->fTill = TimeAt(static_cast<QMouseEvent*>(aEvent)->position().x());
        PlaceBand();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!fDrag) return false;
        const double x = static_cast<QMouseEvent*>(aEvent)->position().x();
        const TTimeSpan drag{fDrag->fFrom, TimeAt(x)};
        // Emptied before PlaceBand(), so that after a mere click the band returns to the earlier
        // selection, which stays. A move of 2 pixels is a click, 3 is a drag. Equal times are
        // refused too, as when both ends lie left of the plot and are clamped to its edge.
        fDrag.reset();
        if (std::abs(x - fPressX) >= kLeastDragPixels && drag.fTill != drag.fFrom)
            Select(drag);
        else
            PlaceBand();
        return true;
    }
    default: return false;
    }
}

double TChartSpanSelection::TimeAt(double aX) const {
    const QRectF plot = fView->chart()->plotArea();
    // From viewport to scene to chart coordinates, as plotArea() is in the last. With the plot at
    // 50 and 500 wide, chartX 175 is a fraction of 0.25; a visible span of 1000 to 5000 then gives
    // 2000.
    const double chartX = fView->chart()->mapFromScene(fView->mapToScene(QPoint(int(aX), 0))).x();
    const double fraction = plot.width() > 0 ? std::clamp((chartX - plot.left()) / plot.width(), 0.0, 1.0) : 0.0;
    const TTimeSpan visible = fVisible.VisibleSpan();
    return visible.fFrom + (visible.fTill - visible.fFrom) * fraction;
}

void TChartSpanSelection::PlaceBand() {
    // A drag in progress takes precedence over the finished selection.
    const std::optional<TTimeSpan>& span = fDrag ? fDrag : fSelected;
    const QRectF plot = fView->chart()->plotArea();
    const TTimeSpan visible = fVisible.VisibleSpan();
    const double width = visible.fTill - visible.fFrom;
    // Written as !(width > 0) so that NaN is caught along with zero and negative widths, before
    // the division below.
    if (!span || plot.isEmpty() || !(width > 0)) {
        fBand->setVisible(false);
        return;
    }
    const double from = std::min(span->fFrom, span->fTill), till = std::max(span->fFrom, span->fTill);
    const auto xOf = [&](double aTime) {
        // Ends beyond the visible span stop at the plot's edge: with 0 to 10,000 visible on a plot
        // from 50 to 550, a span of 2500 to 20,000 is drawn from 175 to 550.
        return std::clamp(plot.left() + (aTime - visible.fFrom) / width * plot.width(), plot.left(), plot.right());
    };
    const double left = xOf(from), right = xOf(till);
    // Out of sight: no band, though the span and its statistics stay.
    fBand->setVisible(till >= visible.fFrom && from <= visible.fTill);
    // At least a pixel wide, so that a short span can be seen.
    fBand->setRect(QRectF(left, plot.top(), std::max(right - left, 1.0), plot.height()));
}

// Called from Select() and Clear() only, so during a drag the texts still describe the finished
// selection, as the statistics do.
void TChartSpanSelection::UpdateTexts() {
    btnClearSpan->setEnabled(fSelected.has_value());
    lblSpan->setVisible(fSelected.has_value());
    lblSpan->setText(fSelected ? SpanText(*fSelected) : QString());
    fCaption->setText(fSelected ? tr("Статистика выделенного интервала") : fCaptionText);
}
