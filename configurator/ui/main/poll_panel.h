// Polling and the readings: "Опрашивать выбранный датчик" (cbRequest),
// "Опрашивать все датчики" (cbRequestAll), "Интервал опроса (мс)"
// (tePollInterval), the units (rgUnitsDegrees, rgUnitsSeconds), the reading
// fields (teAngleX, teAngleY, teTemp1, teTemp2) and the poll timer
// (tmGetData); the log's lines of each reading.
#pragma once

#include <QObject>

#include "panel_context.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTimer;
class TSensorListPanel;
class TSensorTablePanel;
struct TStoredSettings;
namespace Ui {
class FormMain;
}

class TPollPanel : public QObject {
public:
    TPollPanel(Ui::FormMain& aUi, const TPanelContext& aContext, QTimer& aTimer, TSensorListPanel& aSensorList,
               TSensorTablePanel& aTable);

    void LoadSettings(const TStoredSettings& aStored);
    void SaveSettings(TStoredSettings& aValues) const;
    void UpdateControls();
    // Polling is switched on, either way.
    bool PollingOn() const;
    bool InSeconds() const;
    // The window has closed: no poll cycle runs any more.
    void Stop();

    void cbRequestClick();
    void cbRequestAllClick();
    // The pause between poll cycles from now on.
    void tePollIntervalChange();
    void tmGetDataTimer();
    // One poll cycle; queued by tmGetDataTimer so that cycles never overlap.
    // With "Опрашивать все датчики", one round: a cycle of every found
    // sensor in list order, each posted when the one before has ended.
    void PollSelectedSensor();

    // The line's reports.
    void PollCycleDone(const TPollReading& aReading);
    // The driver threw inside a poll cycle (its error report follows).
    void PollCycleFailed();
    // The line is idle: a poll cycle that a cancel cut short reports nothing.
    void LineIdle();

private:
    // The next poll cycle is due a pause after this one has ended.
    void PollCycleEnded();
    // A cycle of the round has ended (aFailed: with any reading failed): its
    // row is counted, the next sensor's cycle follows.
    void RoundStep(const TFoundSensor& aSensor, bool aFailed);
    // The log lines of a poll cycle; the reading fields are filled when
    // aShowFields.
    void ShowReading(const TPollReading& aReading, bool aShowFields);

    const TPanelContext& fContext;
    QTimer& tmGetData;
    TSensorListPanel& fSensorList;
    TSensorTablePanel& fTable;
    QCheckBox* cbRequest;
    QCheckBox* cbRequestAll;
    QLineEdit* tePollInterval;
    QRadioButton* rgUnitsSeconds;
    QLineEdit* teAngleX;
    QLineEdit* teAngleY;
    QLineEdit* teTemp1;
    QLineEdit* teTemp2;
    bool fClosed = false;
};
