// The chart window: X and Y of a sensor against time, its temperature on an
// axis of its own, and the statistics of what the chart shows.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "chart_span.h"
#include "line_reports.h"
#include "reading_series.h"
#include "reading_store.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QChart;
class QChartView;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;
class TReducedLines;
class TChartPicture;
class TChartRecording;
class TRecordingStore;

// The chart draws the chosen sensor's readings of the visible span from a
// store of every sensor's readings, reduced to a minimum and a maximum per
// pixel column. It only shows: nothing goes to the line. Its helpers (the
// view, the span marked, the recording's row) tell it by signals what they
// ask of it, and the span marked asks it for the visible span.
class TFormChart : public QWidget, public TVisibleSpanSource {
    Q_OBJECT

public:
    // With a store of its own.
    explicit TFormChart(QWidget* aParent = nullptr);
    // Showing aStore (which outlives it), its readings so far included.
    TFormChart(const TReadingStore& aStore, QWidget* aParent);
    ~TFormChart() override;

    // A poll cycle's reading (angles in degrees), taken at aTimeMs (ms since
    // the epoch), at its cycle's start when not given: kept in the window's
    // own store (a window showing another's store leaves it to its owner,
    // and only shows).
    void AddReading(const TPollReading& aReading);
    void AddReading(const TPollReading& aReading, double aTimeMs);
    // aReading has just been added to the store shown.
    void ReadingAdded(const TPollReading& aReading);
    // Shows the angles in seconds of arc (else degrees), as the main window
    // does; redraws at once.
    void SetInSeconds(bool aInSeconds);

    // The spans offered, in milliseconds, in the box's order.
    static const double kSpansMs[5];

    // Draws now what is due (otherwise drawn at most every kRedrawMs).
    void Redraw();
    // The visible span; follows the newest reading unless paused, zoomed or
    // panned.
    TTimeSpan VisibleSpan() const override;
    bool Following() const { return fFollow && !fPaused; }
    bool InSeconds() const { return fInSeconds; }
    // Zooms the time axis by aFactor (below 1: in) about the point at
    // aAtFraction of its width; pans by aFraction of the visible width.
    void ZoomTime(double aFactor, double aAtFraction);
    void PanTime(double aFraction);

    // The readings kept of the sensor at aIndex of the sensor box.
    const TReadingSeries* SeriesOf(int aIndex) const;

    // Shows the sensors of aRecording (which outlives its showing) instead
    // of the live ones, all of it in view and not following; nullptr: back
    // to the live readings, following the newest.
    void ShowRecording(const TRecordingStore* aRecording);
    const TRecordingStore* RecordingShown() const { return fRecordingShown; }
    // The row that opens a recording.
    TChartRecording* Recording() const { return fRecording; }

    QChartView* ChartView() const { return chvReadings; }
    // The reduced series of aChannel as last drawn: (ms since the epoch,
    // value in the units shown).
    const QList<QPointF>& DrawnPoints(TReadingChannel aChannel) const;
    // The span marked with Shift and a drag, and the window's picture.
    TChartSpanSelection* SpanSelection() const { return fSelection; }
    TChartPicture* Picture() const { return fPicture; }

public slots:
    void cmbSensorChange();
    void cmbSpanChange();
    void btnPauseClick();
    void btnFollowClick();
    void btnZeroClick();
    void btnAbsoluteClick();

protected:
    // A new width: the reduced series gets as many columns as pixels.
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    TFormChart(std::unique_ptr<TReadingStore> aOwnStore, const TReadingStore* aStore, QWidget* aParent);
    // The window's rows, top to bottom, and what ties them to the window.
    QHBoxLayout* MakeChoiceRow();
    TChartRecording* MakeRecordingRow();
    QChartView* MakePlot();
    void MakeSeries();
    void MakeAxes();
    QHBoxLayout* MakeStatisticsRow();
    QTableWidget* MakeStatisticsTable();
    void MakeRedrawTimer();
    void ConnectChoices();
    // The sensors the store has read before the window was opened.
    void ShowStoredSensors();
    // A span's drag begins: a following chart stops.
    void PauseForSpan();

    using TKey = TSensorKey;
    struct TSensorData {
        QString fCaption;
        const TSeriesView* fSeries = nullptr;  // in the store, never moves
        // The reference of the relative view, in degrees.
        std::optional<std::pair<double, double>> fZero;
    };
    void AddSensor(const TKey& aKey, const TSeriesView* aSeries);
    TSensorData* Selected();
    const TSensorData* Selected() const;
    void ScheduleRedraw();
    void UpdateStatistics(const TSensorData* aData, const TSpanSummary& aSummary);
    void UpdateCaptions();
    void UpdateTimeTicks(const TTimeSpan& aSpan);

    std::unique_ptr<TReadingStore> fOwnStore;
    const TReadingStore* fStore = nullptr;
    std::map<TKey, TSensorData> fSensors;
    // The sensor chosen in the box (looked up once a choice, not at each
    // reading).
    std::optional<TKey> fSelectedKey;
    bool fInSeconds = false;
    bool fPaused = false;
    bool fFollow = true;
    // The visible span when not following.
    TTimeSpan fView;
    double fSpanMs = 10 * 60 * 1000.0;

    QComboBox* cmbSensor = nullptr;
    QComboBox* cmbSpan = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnFollow = nullptr;
    QPushButton* btnZero = nullptr;
    QPushButton* btnAbsolute = nullptr;
    QLabel* lblZero = nullptr;
    QTableWidget* sgStatistics = nullptr;
    QChart* fChart = nullptr;
    QChartView* chvReadings = nullptr;
    QLineSeries* fSeriesX = nullptr;
    QLineSeries* fSeriesY = nullptr;
    QLineSeries* fSeriesTemp1 = nullptr;
    QLineSeries* fSeriesTemp2 = nullptr;
    QCategoryAxis* fAxisTime = nullptr;
    QValueAxis* fAxisAngle = nullptr;
    QValueAxis* fAxisTemp = nullptr;
    QTimer* tmRedraw = nullptr;
    TReducedLines* fLines = nullptr;
    TChartSpanSelection* fSelection = nullptr;
    TChartPicture* fPicture = nullptr;
    TChartRecording* fRecording = nullptr;
    const TRecordingStore* fRecordingShown = nullptr;
    // The live sensors' zero references and choice while a recording is
    // shown, given back with the live readings.
    std::map<TKey, TSensorData> fLiveSensors;
    std::optional<TKey> fLiveSelected;
    // The widest span a zoom reaches: what is kept of live readings, or the
    // whole recording.
    double fWidestMs = kChartKeepMs;
};
