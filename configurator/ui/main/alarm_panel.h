// The tilt alarms in the window: "Тревоги…" (btnAlarms, or a double click
// on a row of the table) sets the alarm of the table's selected sensor,
// "Квитировать" (btnAcknowledgeAlarms) clears what is latched. Every poll
// cycle's reading is fed to the window's alarms (TPanelContext::fAlarms);
// what it raised or cleared goes to the log after the reading's own lines,
// and the table marks the rows in alarm. The settings are stored with the
// window's others whenever they change.
#pragma once

#include <QObject>

#include <map>
#include <optional>

#include "alarm_dialog.h"
#include "panel_context.h"

class QPushButton;
class QRadioButton;
class QSettings;
class QTableWidget;
class QWidget;
class TSensorTablePanel;
namespace Ui {
class FormMain;
}

class TAlarmPanel : public QObject {
    Q_OBJECT

public:
    // Makes its buttons in the table's area, in a row of their own between
    // the table's caption row and the table, which gives up that height;
    // in the tab order they follow aTabAfter, the last control of the
    // caption row.
    TAlarmPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TSensorTablePanel& aTable, QWidget* aTabAfter);

    // The stored alarms: the sensors they name are watched from now on.
    void LoadSettings(QSettings& aStore);

    // A poll cycle's reading, fed before the reading is shown (so that the
    // table marks it with the reading); what it changed, for LogChanges.
    std::optional<TSensorAlarmStep> Feed(const TPollReading& aReading);
    // The log's lines of a fed reading's changes, after the reading's own;
    // the table's marks and the buttons follow.
    void ShowChanges(const std::optional<TSensorAlarmStep>& aStep);

    void btnAlarmsClick();
    // The alarm dialog of the sensor in aRow of the table.
    void EditAlarm(int aRow);
    void btnAcknowledgeAlarmsClick();
    void UpdateControls();

private:
    void Changed();

    const TPanelContext& fContext;
    TSensorTablePanel& fTable;
    QTableWidget* sgSensors;
    QPushButton* btnAlarms;
    QPushButton* btnAcknowledgeAlarms;
    QRadioButton* rgUnitsSeconds;
    // Every polled sensor's latest angles, for "Принять текущее положение за
    // эталон".
    std::map<TAlarmSensor, TLatestAngles> fLatest;
};
