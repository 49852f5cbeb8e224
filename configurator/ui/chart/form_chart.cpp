/*
 * Draws a sensor's angles and temperatures against time and sums up the same span in a table. A
 * reading reaches the store first; ReadingAdded then schedules a redraw, and Redraw fetches a
 * reduced summary for VisibleSpan, converts it to the units shown and passes it to the axes, the
 * lines and the table. What is visible depends on fFollow, fPaused and fView: while following, the
 * span is computed from the newest reading, otherwise fView holds it. The handlers change this
 * state first and call Redraw last. ShowRecording swaps the sensors listed for a recording's and
 * later puts the live ones back.
 */
#include "form_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "chart_picture.h"
#include "chart_plot.h"
#include "chart_recording.h"
#include "chart_span.h"
#include "chart_ticks.h"
#include "line_constants.h"
#include "recording_store.h"
#include "text_format.h"

namespace {

// New readings are drawn at most this often.
constexpr int kRedrawMs = 200;
// At most this many ticks on the time axis.
constexpr int kTimeTicks = 7;

// Converts reduced points to the units shown and widens aLow and aHigh as it goes. The bounds are
// passed in by reference so that two calls can share them: X and Y lie on one axis and need one
// common range. Without points the bounds stay as they were.
QList<QPointF> PointsOf(const std::vector<TSamplePoint>& aPoints, double aZero, double aScale, double& aLow,
                        double& aHigh) {
    QList<QPointF> points;
    points.reserve(qsizetype(aPoints.size()));
    for (const TSamplePoint& p : aPoints) {
        const double v = ShownValue(p.fValue, aZero, aScale);
        aLow = std::min(aLow, v);
        aHigh = std::max(aHigh, v);
        points.append({p.fTime, v});
    }
    return points;
}

// A button of aText named aName, with its hint.
QPushButton* Button(const QString& aName, const QString& aText, const QString& aToolTip) {
    auto* button = new QPushButton(aText);
    button->setObjectName(aName);
    button->setToolTip(aToolTip);
    return button;
}

// aBox in aRow after a label of aText that gives it the focus.
void AddLabelled(QHBoxLayout* aRow, const QString& aText, QWidget* aBox) {
    auto* label = new QLabel(aText);
    label->setBuddy(aBox);
    aRow->addWidget(label);
    aRow->addWidget(aBox);
}

}  // namespace

// Indexed by the position in cmbSpan, so the items added in MakeChoiceRow must keep this order and
// number. Index 1, the one chosen at the start, gives 600e3 ms, which is 10 minutes.
const double TFormChart::kSpansMs[5] = {60e3, 600e3, 3600e3, 6 * 3600e3, 24 * 3600e3};

TFormChart::TFormChart(QWidget* aParent) : TFormChart(std::make_unique<TReadingStore>(), nullptr, aParent) {}

TFormChart::TFormChart(const TReadingStore& aStore, QWidget* aParent) : TFormChart(nullptr, &aStore, aParent) {}

// The public constructors pass either a store of the window's own or another's, with nullptr for
// the other. fStore may read fOwnStore here because the header declares fOwnStore first, and
// members are initialised in the order of declaration.
TFormChart::TFormChart(std::unique_ptr<TReadingStore> aOwnStore, const TReadingStore* aStore, QWidget* aParent)
    : QWidget(aParent, Qt::Window),
      fOwnStore(std::move(aOwnStore)),
      fStore(aStore != nullptr ? aStore : fOwnStore.get()) {
    setWindowTitle(tr("График показаний"));
    setObjectName(QStringLiteral("FormChart"));
    resize(1000, 640);

    // The statistics' row speaks through the plot and the table: made after
    // them.
    QHBoxLayout* choices = MakeChoiceRow();
    QChartView* plot = MakePlot();
    QTableWidget* table = MakeStatisticsTable();
    QHBoxLayout* statistics = MakeStatisticsRow();
    TChartRecording* recording = MakeRecordingRow();
    // Laid out once every row is made: the widgets join the window's tab
    // order as the layout takes them, after the recording's row (the
    // window's child from the start).
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(recording);
    layout->addWidget(plot, 1);
    layout->addLayout(statistics);
    layout->addWidget(fSelection->TextLabel());
    layout->addWidget(table);

    // The order of these three matters. Redraw stops tmRedraw, so the timer must exist before
    // anything can draw, and the boxes must be connected before sensors are added, since the first
    // one added becomes the current item and is chosen through that signal.
    MakeRedrawTimer();
    ConnectChoices();
    ShowStoredSensors();
}

// The sensor and the span shown; pausing and following; the relative view.
QHBoxLayout* TFormChart::MakeChoiceRow() {
    cmbSensor = new QComboBox;
    cmbSensor->setObjectName(QStringLiteral("cmbSensor"));
    cmbSensor->setMinimumWidth(180);
    cmbSensor->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbSensor->setToolTip(tr("Датчик, показания которого показывает график"));
    cmbSpan = new QComboBox;
    cmbSpan->setObjectName(QStringLiteral("cmbSpan"));
    cmbSpan->addItems({tr("1 мин"), tr("10 мин"), tr("1 ч"), tr("6 ч"), tr("24 ч")});
    // Set before ConnectChoices, so cmbSpanChange does not run while the plot is still to be made;
    // ConnectChoices reads the index itself.
    cmbSpan->setCurrentIndex(1);
    cmbSpan->setToolTip(tr("Сколько последних показаний видно на графике"));
    btnPause =
        Button(QStringLiteral("btnPause"), tr("Пауза"), tr("Остановить график; показания по-прежнему сохраняются"));
    btnFollow = Button(QStringLiteral("btnFollow"), tr("Следовать"),
                       tr("Вернуть интервал и показывать последние показания (колесо мыши — масштаб, "
                          "перетаскивание — сдвиг)"));
    btnZero = Button(QStringLiteral("btnZero"), tr("Принять за ноль"),
                     tr("Показывать углы относительно последнего показания (датчику ничего не передаётся)"));
    btnAbsolute = Button(QStringLiteral("btnAbsolute"), tr("Абсолютные значения"),
                         tr("Показывать углы так, как их передаёт датчик"));
    auto* row = new QHBoxLayout;
    AddLabelled(row, tr("Датчик:"), cmbSensor);
    row->addSpacing(12);
    AddLabelled(row, tr("Интервал:"), cmbSpan);
    row->addSpacing(12);
    row->addWidget(btnPause);
    row->addWidget(btnFollow);
    row->addStretch(1);
    row->addWidget(btnZero);
    row->addWidget(btnAbsolute);
    return row;
}

// "Открыть запись…" and the recording shown.
TChartRecording* TFormChart::MakeRecordingRow() {
    fRecording = new TChartRecording(this);
    connect(fRecording, &TChartRecording::ShownChanged, this, &TFormChart::ShowRecording);
    return fRecording;
}

// The chart: its view zooms and pans the time axis, the reduced lines are
// drawn over its plot area.
QChartView* TFormChart::MakePlot() {
    fChart = new QChart;
    fChart->legend()->setAlignment(Qt::AlignTop);
    fChart->setAnimationOptions(QChart::NoAnimation);
    // The series come before the axes, because MakeAxes attaches them, and an axis can be attached
    // only to a series that is already in the chart.
    MakeSeries();
    MakeAxes();
    fLines = new TReducedLines(fChart);
    auto* view = new TChartView(fChart);
    view->setObjectName(QStringLiteral("chvReadings"));
    view->setToolTip(tr("Колесо мыши — масштаб по времени, перетаскивание — сдвиг"));
    connect(view, &TChartView::TimeZoomed, this, &TFormChart::ZoomTime);
    connect(view, &TChartView::TimePanned, this, &TFormChart::PanTime);
    chvReadings = view;
    return view;
}

void TFormChart::MakeSeries() {
    fSeriesX = new QLineSeries;
    fSeriesX->setName(QStringLiteral("X"));
    fSeriesY = new QLineSeries;
    fSeriesY->setName(QStringLiteral("Y"));
    fSeriesTemp1 = new QLineSeries;
    fSeriesTemp1->setName(tr("Температура 1, °C"));
    fSeriesTemp2 = new QLineSeries;
    fSeriesTemp2->setName(tr("Температура 2, °C"));
    for (QLineSeries* series : {fSeriesX, fSeriesY, fSeriesTemp1, fSeriesTemp2}) {
        // Added before its pen is read: the chart's theme gives the series its colour on joining.
        // X and Y keep that colour with a new width, while the temperatures get whole pens of
        // their own below.
        fChart->addSeries(series);
        // One pixel wide: the rasteriser draws thin lines on a quick path
        // (a day of readings repaints several times faster than with the
        // theme's two pixels).
        QPen pen = series->pen();
        pen.setWidth(1);
        series->setPen(pen);
    }
    fSeriesTemp1->setPen(QPen(QColor(200, 60, 40), 1, Qt::DashLine));
    fSeriesTemp2->setPen(QPen(QColor(150, 90, 200), 1, Qt::DashLine));
}

void TFormChart::MakeAxes() {
    // The time axis is one of ms since the epoch whose ticks are named by
    // their times, so that they fall on whole seconds, minutes or hours.
    fAxisTime = new QCategoryAxis;
    // Puts each label at its tick; by default a category's label is centred between two ticks,
    // where it would name the wrong time.
    fAxisTime->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    fAxisAngle = new QValueAxis;
    fAxisTemp = new QValueAxis;
    fAxisTemp->setTitleText(tr("Температура, °C"));
    // The axes must join the chart before attachAxis is called. The four series share the time
    // axis, but angles and temperatures get separate value axes, as their ranges have nothing in
    // common.
    fChart->addAxis(fAxisTime, Qt::AlignBottom);
    fChart->addAxis(fAxisAngle, Qt::AlignLeft);
    fChart->addAxis(fAxisTemp, Qt::AlignRight);
    for (QLineSeries* series : {fSeriesX, fSeriesY, fSeriesTemp1, fSeriesTemp2}) series->attachAxis(fAxisTime);
    fSeriesX->attachAxis(fAxisAngle);
    fSeriesY->attachAxis(fAxisAngle);
    fSeriesTemp1->attachAxis(fAxisTemp);
    fSeriesTemp2->attachAxis(fAxisTemp);
}

// Over the table: which span it sums up, the relative view, the span's
// clearing and the picture's buttons. The span marked and the picture are
// made here, with the labels they speak through.
QHBoxLayout* TFormChart::MakeStatisticsRow() {
    lblZero = new QLabel;
    lblZero->setObjectName(QStringLiteral("lblZero"));
    auto* lblStatistics = new QLabel(tr("Статистика видимого участка"));
    lblStatistics->setBuddy(sgStatistics);

    // The window passes itself as the source of the visible span, so a drag is measured against
    // the same VisibleSpan that Redraw uses. Changed leads straight to Redraw, not to the timer,
    // so the table answers at once.
    fSelection = new TChartSpanSelection(*this, chvReadings, fAxisTime, lblStatistics, this);
    connect(fSelection, &TChartSpanSelection::Changed, this, &TFormChart::Redraw);
    connect(fSelection, &TChartSpanSelection::DragStarted, this, &TFormChart::PauseForSpan);
    fPicture = new TChartPicture(chvReadings, {lblStatistics, fSelection->TextLabel()}, lblZero, sgStatistics, this);
    // The heading is put together when asked for, so it names the sensor and recording of that
    // moment. fRecording is still null here, as MakeRecordingRow runs after this row is made, so
    // the function must not be called before then.
    fPicture->SetHeading([this] {
        const QString recording = fRecording->ShownText();
        return recording.isEmpty() ? cmbSensor->currentText()
                                   : cmbSensor->currentText() + QStringLiteral(" — ") + recording;
    });

    auto* row = new QHBoxLayout;
    row->addWidget(lblStatistics);
    row->addStretch(1);
    row->addWidget(lblZero);
    row->addSpacing(12);
    row->addWidget(fSelection->ClearButton());
    row->addWidget(fPicture->CopyButton());
    row->addWidget(fPicture->SaveButton());
    return row;
}

// The statistics of the visible span (or of the span marked), a row a
// quantity; filled in at each redraw.
QTableWidget* TFormChart::MakeStatisticsTable() {
    // Rows are indexed by reading channel and columns by the order of the values in
    // UpdateStatistics, with the count in column 0. The header labels below must keep to both
    // orders.
    sgStatistics = new QTableWidget(rcCount, 6);
    sgStatistics->setObjectName(QStringLiteral("sgStatistics"));
    sgStatistics->setHorizontalHeaderLabels(
        {tr("Отсчётов"), tr("Среднее"), tr("СКО"), tr("Минимум"), tr("Максимум"), tr("Размах")});
    sgStatistics->setVerticalHeaderLabels(
        {QStringLiteral("X"), QStringLiteral("Y"), tr("Температура 1"), tr("Температура 2")});
    sgStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgStatistics->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgStatistics->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgStatistics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Exactly the header, the rows and the frame on both sides. With the scroll bar off, a row
    // that did not fit would be out of sight, which is why the row heights are fixed too.
    sgStatistics->setFixedHeight(sgStatistics->horizontalHeader()->sizeHint().height() +
                                 rcCount * sgStatistics->verticalHeader()->defaultSectionSize() +
                                 2 * sgStatistics->frameWidth());
    for (int row = 0; row < rcCount; ++row)
        for (int column = 0; column < 6; ++column) {
            // Every cell gets its item once, here, because QTableWidget::item returns null for a
            // cell without one and UpdateStatistics sets the texts without checking.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            sgStatistics->setItem(row, column, item);
        }
    return sgStatistics;
}

void TFormChart::MakeRedrawTimer() {
    tmRedraw = new QTimer(this);
    tmRedraw->setSingleShot(true);
    tmRedraw->setInterval(kRedrawMs);
    connect(tmRedraw, &QTimer::timeout, this, &TFormChart::Redraw);
}

void TFormChart::ConnectChoices() {
    connect(cmbSensor, &QComboBox::currentIndexChanged, this, &TFormChart::cmbSensorChange);
    connect(cmbSpan, &QComboBox::currentIndexChanged, this, &TFormChart::cmbSpanChange);
    connect(btnPause, &QPushButton::clicked, this, &TFormChart::btnPauseClick);
    connect(btnFollow, &QPushButton::clicked, this, &TFormChart::btnFollowClick);
    connect(btnZero, &QPushButton::clicked, this, &TFormChart::btnZeroClick);
    connect(btnAbsolute, &QPushButton::clicked, this, &TFormChart::btnAbsoluteClick);
    // The span chosen from the start.
    fSpanMs = kSpansMs[cmbSpan->currentIndex()];
}

void TFormChart::ShowStoredSensors() {
    // The first sensor added becomes the choice through cmbSensorChange. The calls after the loop
    // are still needed for an empty store, where no signal comes and the captions and axes would
    // stay unset.
    for (const TKey& key : fStore->Keys()) AddSensor(key, fStore->Find(key));
    UpdateCaptions();
    Redraw();
}

TFormChart::~TFormChart() = default;

void TFormChart::AddReading(const TPollReading& aReading) {
    // Stored before ReadingAdded is called, which looks a new sensor's series up in the store.
    if (fOwnStore) fOwnStore->Add(aReading);
    ReadingAdded(aReading);
}

void TFormChart::AddReading(const TPollReading& aReading, double aTimeMs) {
    if (fOwnStore) fOwnStore->Add(aReading, aTimeMs);
    ReadingAdded(aReading);
}

// A sensor seen for the first time is added to the box; if the store has no series for it, nothing
// more happens. Only a reading of the chosen sensor on a following chart schedules a redraw, so a
// paused or zoomed view is not redrawn for each reading.
void TFormChart::ReadingAdded(const TPollReading& aReading) {
    if (fRecordingShown != nullptr) return;  // the live sensors come back with the live readings
    const TKey key{aReading.fSensor.fDeviceName, aReading.fSensor.fAddress};
    auto found = fSensors.find(key);
    if (found == fSensors.end()) {
        AddSensor(key, fStore->Find(key));
        found = fSensors.find(key);
        if (found == fSensors.end()) return;
    }
    if (&found->second == Selected() && Following()) ScheduleRedraw();
}

void TFormChart::AddSensor(const TKey& aKey, const TSeriesView* aSeries) {
    // Adding a sensor twice has no effect, so its zero reference and its place in the box are
    // kept.
    if (aSeries == nullptr || fSensors.count(aKey) != 0) return;
    // The entry is complete before addItem runs: the first item of an empty box becomes current at
    // once, and cmbSensorChange then looks this very sensor up. The two strings stored with the
    // item are what cmbSensorChange and SeriesOf turn back into a key.
    TSensorData& data = fSensors[aKey];
    data.fSeries = aSeries;
    data.fCaption = tr("%1, адрес %2").arg(QString::fromStdString(aKey.fFamily)).arg(aKey.fAddress);
    // The box lists sensors in the order their first reading came.
    cmbSensor->addItem(data.fCaption,
                       QStringList{QString::fromStdString(aKey.fFamily), QString::number(aKey.fAddress)});
    UpdateCaptions();
}

void TFormChart::SetInSeconds(bool aInSeconds) {
    if (aInSeconds == fInSeconds) return;
    fInSeconds = aInSeconds;
    UpdateCaptions();
    Redraw();
}

// Shares the lookup of the const version. The cast only takes off the const added by as_const,
// since this window is not const here.
TFormChart::TSensorData* TFormChart::Selected() { return const_cast<TSensorData*>(std::as_const(*this).Selected()); }

// Null when nothing is chosen or the key is not in fSensors. The pointer leads into a std::map, so
// adding other sensors leaves it valid, but clearing the map, as ShowRecording does, does not.
const TFormChart::TSensorData* TFormChart::Selected() const {
    if (!fSelectedKey) return nullptr;
    const auto found = fSensors.find(*fSelectedKey);
    return found == fSensors.end() ? nullptr : &found->second;
}

const TReadingSeries* TFormChart::SeriesOf(int aIndex) const {
    const QStringList key = cmbSensor->itemData(aIndex).toStringList();
    // An index outside the box gives no data and so an empty list, which ends here.
    if (key.size() != 2) return nullptr;
    return fStore->Find({key[0].toStdString(), std::uint8_t(key[1].toUInt())});
}

// While following, the span ends at the chosen sensor's newest reading, not at the clock, so a
// silent sensor's last readings stay in view; the clock serves only when there are none. With
// fSpanMs at 600000 and the newest reading at 1000000, the span is 400000 to 1000000.
TTimeSpan TFormChart::VisibleSpan() const {
    if (!Following()) return fView;
    const TSensorData* data = Selected();
    const double till = data != nullptr && !data->fSeries->Empty() ? data->fSeries->TimeRange().fTill
                                                                   : double(QDateTime::currentMSecsSinceEpoch());
    return {till - fSpanMs, till};
}

void TFormChart::resizeEvent(QResizeEvent* aEvent) {
    QWidget::resizeEvent(aEvent);
    // Left to the timer, so that the many events of a window being dragged larger end in few
    // redraws.
    ScheduleRedraw();
}

void TFormChart::ScheduleRedraw() {
    // A running timer is not restarted. With readings every 50 ms a restart would put the redraw
    // off again and again; this way it comes 200 ms after the first of them.
    if (!tmRedraw->isActive()) tmRedraw->start();
}

void TFormChart::Redraw() {
    // This draw covers whatever was scheduled, so a pending timeout would only repeat it.
    tmRedraw->stop();
    const TTimeSpan span = VisibleSpan();
    const TSensorData* data = Selected();
    const double scale = fInSeconds ? kArcSecondsPerDegree : 1.0;
    // The lower bound keeps a plot area that is very narrow or not laid out yet from asking for
    // too few columns, or none.
    const int columns = std::max(100, int(fChart->plotArea().width()));
    // Starting from the infinities lets the first value set both bounds. Without points they stay
    // inverted, low above high, and reach SetValueAxisRange that way.
    double low = INFINITY, high = -INFINITY, tempLow = INFINITY, tempHigh = -INFINITY;
    QList<QPointF> x, y, temp1, temp2;
    TSpanSummary summary;
    if (data != nullptr) {
        // The zero reference is kept in degrees and belongs to the angles; the temperatures below
        // are passed a zero of 0 and a scale of 1.
        const double zeroX = data->fZero ? data->fZero->first : 0.0;
        const double zeroY = data->fZero ? data->fZero->second : 0.0;
        summary = data->fSeries->Summarize(span, columns);
        x = PointsOf(summary.fReduced[rcX], zeroX, scale, low, high);
        y = PointsOf(summary.fReduced[rcY], zeroY, scale, low, high);
        temp1 = PointsOf(summary.fReduced[rcTemp1], 0.0, 1.0, tempLow, tempHigh);
        temp2 = PointsOf(summary.fReduced[rcTemp2], 0.0, 1.0, tempLow, tempHigh);
    }
    UpdateTimeTicks(span);
    SetValueAxisRange(fAxisAngle, low, high);
    SetValueAxisRange(fAxisTemp, tempLow, tempHigh);
    // Given in the order X, Y, temperature 1, temperature 2, as DrawnPoints asks for a line by its
    // channel. The point lists are moved from and must not be used after this.
    fLines->SetLines({TReducedLines::TLine{fSeriesX, fAxisAngle, std::move(x)},
                      TReducedLines::TLine{fSeriesY, fAxisAngle, std::move(y)},
                      TReducedLines::TLine{fSeriesTemp1, fAxisTemp, std::move(temp1)},
                      TReducedLines::TLine{fSeriesTemp2, fAxisTemp, std::move(temp2)}},
                     span);
    // Comes after the lines are set: they show the visible span in any case, while the table may
    // sum up the marked one.
    if (data != nullptr) fSelection->ApplyTo(*data->fSeries, summary);
    UpdateStatistics(data, summary);
}

void TFormChart::UpdateTimeTicks(const TTimeSpan& aSpan) {
    // The local offset lets the ticks fall on round local times; at UTC+3 it is 10800000 ms. It is
    // taken once, at the start of the span.
    const double offsetMs = QDateTime::fromMSecsSinceEpoch(qint64(aSpan.fFrom)).offsetFromUtc() * 1000.0;
    const TTickSpacing spacing = NiceTimeTicks(aSpan.fFrom, aSpan.fTill, kTimeTicks, offsetMs);
    const QString format =
        aSpan.fTill - aSpan.fFrom > 3 * 3600e3 ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("HH:mm:ss");
    // The old labels must go first: QCategoryAxis accepts a new category only if it ends beyond
    // the last one, so after a pan to earlier times the old ticks would block the new. For the
    // same reason a tick at the very start of the span is left out below.
    for (const QString& label : fAxisTime->categoriesLabels()) fAxisTime->remove(label);
    fAxisTime->setRange(aSpan.fFrom, aSpan.fTill);
    fAxisTime->setStartValue(aSpan.fFrom);
    for (const double tick : TickValues(spacing, aSpan.fFrom, aSpan.fTill))
        if (tick > aSpan.fFrom)
            fAxisTime->append(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(tick))).toString(format), tick);
}

const QList<QPointF>& TFormChart::DrawnPoints(TReadingChannel aChannel) const { return fLines->Points(aChannel); }

void TFormChart::UpdateStatistics(const TSensorData* aData, const TSpanSummary& aSummary) {
    const double scale = fInSeconds ? kArcSecondsPerDegree : 1.0;
    for (int row = 0; row < rcCount; ++row) {
        TAxisStatistics s;
        if (aData != nullptr) {
            // The statistics arrive in the store's degrees, so the angles need the same zero and
            // scale here as the points got in Redraw, or the table and the plot would disagree.
            s = aSummary.fStatistics[row];
            if (row == rcX || row == rcY) {
                const double zero = aData->fZero ? (row == 0 ? aData->fZero->first : aData->fZero->second) : 0.0;
                s = ShownStatistics(s, zero, scale);
            }
        }
        const double values[] = {s.fMean, s.fDeviation, s.fMin, s.fMax, s.PeakToPeak()};
        // Degrees to the ten-thousandth, seconds of arc to the tenth, the
        // temperature to the hundredth.
        const int decimals = row == rcTemp1 || row == rcTemp2 ? 2 : fInSeconds ? 1 : 4;
        // The count is written even when it is 0; the other cells are then blank, as a mean or a
        // minimum of nothing has no value.
        sgStatistics->item(row, 0)->setText(QString::number(s.fCount));
        for (int column = 1; column < 6; ++column)
            sgStatistics->item(row, column)
                ->setText(s.fCount > 0 ? QLocale().toString(values[column - 1], 'f', decimals) : QString());
    }
}

// Sets the texts and button states that depend on the units, the pause and the chosen sensor's
// zero. It draws nothing, so handlers that change any of these call Redraw after it.
void TFormChart::UpdateCaptions() {
    const QString units = fInSeconds ? tr("угл. с") : QStringLiteral("°");
    fAxisAngle->setTitleText(tr("Угол, %1").arg(units));
    fSeriesX->setName(QStringLiteral("X, %1").arg(units));
    fSeriesY->setName(QStringLiteral("Y, %1").arg(units));
    btnPause->setText(fPaused ? tr("Продолжить") : tr("Пауза"));
    const TSensorData* data = Selected();
    btnZero->setEnabled(data != nullptr);
    btnAbsolute->setEnabled(data != nullptr && data->fZero.has_value());
    if (data != nullptr && data->fZero) {
        const double scale = fInSeconds ? kArcSecondsPerDegree : 1.0;
        // The reference is stored in degrees and converted only for display: 0.5 reads as 1800 in
        // seconds of arc.
        lblZero->setText(
            tr("Относительно: X = %1, Y = %2 %3")
                .arg(FloatToText(data->fZero->first * scale), FloatToText(data->fZero->second * scale), units));
    } else {
        lblZero->setText(tr("Абсолютные значения"));
    }
}

// Keeps the time at aAtFraction in its place on the screen. For a span of 0 to 600000, a factor of
// 0.5 and a fraction of 0.25, the fixed time is 150000 and the new width 300000; the span becomes
// 75000 to 375000, where 150000 is again a quarter of the way.
void TFormChart::ZoomTime(double aFactor, double aAtFraction) {
    const TTimeSpan span = VisibleSpan();
    const double width = span.fTill - span.fFrom;
    const double at = span.fFrom + width * aAtFraction;
    // Not narrower than a second, not wider than what is kept.
    const double newWidth = std::clamp(width * aFactor, 1000.0, fWidestMs);
    fView = {at - (at - span.fFrom) * newWidth / width, 0};
    fView.fTill = fView.fFrom + newWidth;
    // Must precede Redraw: while following, VisibleSpan ignores fView and the zoom would not show.
    fFollow = false;
    Redraw();
}

// A positive fraction moves to later times: 0.1 of a ten-minute span shifts both ends by 60000 ms.
// The width is unchanged.
void TFormChart::PanTime(double aFraction) {
    const TTimeSpan span = VisibleSpan();
    const double shift = (span.fTill - span.fFrom) * aFraction;
    fView = {span.fFrom + shift, span.fTill + shift};
    fFollow = false;
    Redraw();
}

void TFormChart::cmbSensorChange() {
    const QStringList key = cmbSensor->currentData().toStringList();
    // Reset first, so that an emptied box, whose current data is an empty list, leaves no sensor
    // chosen.
    fSelectedKey.reset();
    if (key.size() == 2) fSelectedKey = TKey{key[0].toStdString(), std::uint8_t(key[1].toUInt())};
    UpdateCaptions();
    Redraw();
}

void TFormChart::cmbSpanChange() {
    // The clamp covers an index of -1, which a box without a current item reports. Choosing a span
    // also ends a pause or a zoom, as btnFollowClick sets both flags.
    fSpanMs = kSpansMs[std::clamp(cmbSpan->currentIndex(), 0, 4)];
    btnFollowClick();
}

void TFormChart::btnPauseClick() {
    if (!fPaused) {
        // Taken before fPaused is set; afterwards VisibleSpan would return the old fView instead
        // of the span on the screen.
        fView = VisibleSpan();
        fPaused = true;
    } else {
        fPaused = false;
        // Going on also drops an earlier zoom or pan, since without fFollow the chart would stand
        // still although no longer paused.
        fFollow = true;
    }
    UpdateCaptions();
    Redraw();
}

// The check is needed because btnPauseClick is a toggle: on a chart already paused it would start
// it moving just as the drag begins.
void TFormChart::PauseForSpan() {
    // The axis stands still under the drag: a following chart pauses (its
    // button then offers to go on), so the span does not slide away.
    if (Following()) btnPauseClick();
}

void TFormChart::btnFollowClick() {
    fFollow = true;
    fPaused = false;
    UpdateCaptions();
    Redraw();
}

void TFormChart::btnZeroClick() {
    TSensorData* data = Selected();
    // The button is enabled for any chosen sensor, so a series without readings has to be turned
    // away here.
    if (data == nullptr || data->fSeries->Empty()) return;
    // The newest read angles of the sensor; an axis that failed keeps the
    // one read before.
    const auto [x, y] = data->fSeries->NewestAngles();
    // An axis never read successfully gives NaN, which would spoil all values computed from it; 0
    // leaves that axis absolute.
    data->fZero = {std::isnan(x) ? 0.0 : x, std::isnan(y) ? 0.0 : y};
    UpdateCaptions();
    Redraw();
}

void TFormChart::btnAbsoluteClick() {
    if (TSensorData* data = Selected()) data->fZero.reset();
    UpdateCaptions();
    Redraw();
}

// Replaces the sensors, the box and the view together, then redraws once more through
// cmbSensorChange with the state complete.
void TFormChart::ShowRecording(const TRecordingStore* aRecording) {
    // The live state is set aside only when leaving it. On a change from one recording to another
    // fSensors holds the first recording's sensors, which must not overwrite it.
    if (fRecordingShown == nullptr) {
        fLiveSensors = std::move(fSensors);
        fLiveSelected = fSelectedKey;
    }
    fRecordingShown = aRecording;
    fSensors.clear();
    fSelectedKey.reset();
    {
        // Clearing the box would signal a change and redraw halfway through the switch.
        const QSignalBlocker blocker(cmbSensor);
        cmbSensor->clear();
    }
    if (aRecording != nullptr) {
        for (const TKey& key : aRecording->Keys()) AddSensor(key, aRecording->Find(key));
        const TTimeSpan whole = aRecording->TimeRange();
        // A second at least, so that one reading is seen too.
        fView = {whole.fFrom, std::max(whole.fTill, whole.fFrom + 1000.0)};
        // Zooming out must be able to reach the whole recording, even one longer than the span
        // kept of live readings.
        fWidestMs = std::max(kChartKeepMs, fView.fTill - fView.fFrom);
        fFollow = false;
        fPaused = false;
    } else {
        const QSignalBlocker blocker(cmbSensor);
        // Listed from the store, not from fLiveSensors, so sensors first read while the recording
        // was shown appear too. Only the zero references are carried over from the saved entries.
        for (const TKey& key : fStore->Keys()) {
            AddSensor(key, fStore->Find(key));
            if (const auto kept = fLiveSensors.find(key); kept != fLiveSensors.end())
                fSensors[key].fZero = kept->second.fZero;
        }
        fLiveSensors.clear();
        // If the earlier choice is not found, the box stays on its first sensor, which became
        // current when it was added.
        if (const auto chosen = fLiveSelected ? fSensors.find(*fLiveSelected) : fSensors.end();
            chosen != fSensors.end())
            cmbSensor->setCurrentIndex(cmbSensor->findText(chosen->second.fCaption));
        fWidestMs = kChartKeepMs;
        fFollow = true;
        fPaused = false;
    }
    // Called directly because the box's signals were blocked on the way back to live readings, and
    // because a recording's first sensor was chosen before fView was set.
    cmbSensorChange();
}
