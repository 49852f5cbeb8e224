// The dialog that sets one sensor's tilt alarm: for each axis its limit
// (empty: none), reference and hysteresis (empty: a tenth of the limit), the
// readings in a row that raise or clear it, and the failed cycles that raise
// "no answer". Angles in the units the window shows, kept in degrees.
#pragma once

#include <QDialog>

#include <optional>

#include "sensor_alarms.h"

class QLineEdit;
class QPushButton;
class TMessageBoxes;

// A sensor's latest angles in degrees, each none until it was read.
struct TLatestAngles {
    std::optional<double> fAngleX;
    std::optional<double> fAngleY;
};

class TAlarmDialog : public QDialog {
    Q_OBJECT

public:
    enum TOutcome { aoCancelled, aoSet, aoRemoved };

    // aCurrent: the setting the sensor is watched with, none when it is not;
    // aInSeconds: the fields in seconds of arc, else degrees.
    TAlarmDialog(QWidget* aParent, TMessageBoxes& aBoxes, const TAlarmSensor& aSensor,
                 const TTiltAlarmSetting* aCurrent, const TLatestAngles& aLatest, bool aInSeconds);

    TOutcome Outcome() const { return fOutcome; }
    // The setting taken (aoSet).
    const TTiltAlarmSetting& Setting() const { return fSetting; }

    // Takes the fields when CheckAlarmSetting allows them; a refused value is
    // told in a box and the dialog stays open. With no limit on either axis
    // the sensor is no longer watched.
    void accept() override;

private:
    // "Принять текущее положение за эталон".
    void TakeLatestAsReference();
    void Remove();
    void Refuse(TAlarmSettingFault aFault, const TTiltAlarmSetting& aSetting);
    QString AngleText(double aDegrees) const;

    TMessageBoxes& fBoxes;
    TAlarmSensor fSensor;
    TLatestAngles fLatest;
    double fScale;  // shown units per degree
    TOutcome fOutcome = aoCancelled;
    TTiltAlarmSetting fSetting;

    QLineEdit* teLimitX;
    QLineEdit* teLimitY;
    QLineEdit* teReferenceX;
    QLineEdit* teReferenceY;
    QLineEdit* teHysteresisX;
    QLineEdit* teHysteresisY;
    QLineEdit* teDwell;
    QLineEdit* teNoAnswerCycles;
    QPushButton* btnTakeReference;
};
