// The levelling window: the chosen sensor's X and Y as a bubble on a round
// target, against the tolerance around its reference, with the numbers and
// a plain word of whether the sensor is within the tolerance.
#pragma once

#include <QString>
#include <QWidget>

#include <deque>
#include <map>
#include <optional>

#include "level_target.h"
#include "line_format.h"  // TUiLanguage (ui_language.h, which AUTOUIC takes for a form)
#include "line_reports.h"
#include "reading_store.h"
#include "sensor_alarms.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The tolerance given in the window, for an axis whose sensor has no alarm
// limit on it, in degrees.
inline constexpr double kLevelDefaultToleranceDegrees = 0.1;

// Every reading handed to it is noted per sensor (the newest angles and a
// short trail), and so is what a store kept before it opened; the chosen
// sensor is drawn anew at each of its readings and at nothing else. A sensor
// with an alarm setting is shown against that setting's reference and
// limits, read from aAlarms at each drawing; an axis without a limit takes
// the tolerance given in the window, and a sensor without a setting the
// reference 0. It only shows: nothing goes to the line.
class TFormLevel : public QWidget {
    Q_OBJECT

public:
    // aLanguage: that of the result texts a failed reading shows.
    explicit TFormLevel(const TSensorAlarms& aAlarms, QWidget* aParent = nullptr,
                        TUiLanguage aLanguage = TUiLanguage::ru);
    // Opening with what aKept holds of every sensor, as if it had been open
    // all along: the sensors in the order their first reading came, each
    // with its newest reading and the trail of its last ones (aKept need
    // not outlive the window: later readings come through AddReading).
    TFormLevel(const TSensorAlarms& aAlarms, const TReadingStore& aKept, QWidget* aParent,
               TUiLanguage aLanguage = TUiLanguage::ru);

    void AddReading(const TPollReading& aReading);
    // Shows the angles in seconds of arc (else degrees), as the main window
    // does; the window's tolerance is then given in those units too.
    void SetInSeconds(bool aInSeconds);
    bool InSeconds() const { return fInSeconds; }
    // The window's tolerance, in degrees.
    void SetTolerance(double aDegrees);
    double Tolerance() const { return fToleranceDegrees; }

    // Draws the chosen sensor anew (after a change of its alarm setting).
    void Refresh();

    TLevelTarget* Target() const { return fTarget; }

public slots:
    void cmbSensorChange();
    void seToleranceChange(double aValue);

private:
    struct TSensorData {
        QString fCaption;
        // The readings with both angles, in degrees, the newest last.
        std::deque<QPointF> fTrail;
        // The newest reading's angles, none where it failed, and why it
        // failed (empty when it did not).
        std::optional<double> fNewestX;
        std::optional<double> fNewestY;
        QString fFailure;
    };
    const TSensorData* Selected() const;
    // The sensor's entry, made (and offered in the box) at its first reading.
    TSensorData& Entry(const TAlarmSensor& aKey);
    // The newest reading's angles and what failed of it.
    void TakeNewest(TSensorData& aData, const TPollReading& aReading) const;
    void UpdateToleranceBox();

    const TSensorAlarms& fAlarms;
    std::map<TAlarmSensor, TSensorData> fSensors;
    std::optional<TAlarmSensor> fSelectedKey;
    bool fInSeconds = false;
    double fToleranceDegrees = kLevelDefaultToleranceDegrees;
    TUiLanguage fLanguage;

    QComboBox* cmbSensor = nullptr;
    QDoubleSpinBox* seTolerance = nullptr;
    TLevelTarget* fTarget = nullptr;
    QLabel* lblX = nullptr;
    QLabel* lblY = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblTolerance = nullptr;
    QLabel* lblReference = nullptr;
};

// Puts the button that opens the levelling window into the row of the table
// of every sensor, right of aChart ("График"), which gives up width for it,
// and returns it. aSaveList, left of aChart, narrows so that aChart keeps
// its width for its caption.
QPushButton* AddLevelButton(QPushButton* aChart, QPushButton* aSaveList);
