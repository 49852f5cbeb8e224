/*
 * Ties the window's alarms to the sensor table, two buttons, the log and the stored settings. A
 * reading goes through Feed, whose returned step is handed to ShowChanges once the reading itself
 * has been logged. Editing and acknowledging alter the same shared alarms and finish in Changed,
 * which redraws the table and the buttons. Whether a button is enabled is worked out afresh from
 * the table and the alarms, not remembered.
 */
#include "alarm_panel.h"

#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "alarm_settings.h"
#include "alarm_words.h"
#include "edge_anchor.h"
#include "sensor_table_panel.h"
#include "settings.h"
#include "ui_FormMain.h"

namespace {

// The row of the alarm buttons: under "График", right-aligned like it; the
// row's left part stays free for more of the table's commands.
constexpr int kRowGapPx = 3;
constexpr int kButtonHeightPx = 21;
constexpr int kButtonWidthPx = 100;
constexpr int kButtonSpacingPx = 6;

}  // namespace

// The form's widgets must already have their geometry, because the new row is placed from the
// table's and the chart button's positions.
TAlarmPanel::TAlarmPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TSensorTablePanel& aTable,
                         QWidget* aTabAfter)
    : fContext(aContext), fTable(aTable), sgSensors(aUi.sgSensors), rgUnitsSeconds(aUi.rgUnitsSeconds) {
    QWidget* area = sgSensors->parentWidget();
    // Copied before the table shrinks: the buttons sit at its old top, and its top edge then moves
    // down by 21 + 2 * 3 = 27 pixels while the bottom stays.
    const QRect table = sgSensors->geometry();
    const int rowTop = table.top() + kRowGapPx;
    // QRect::right() is the last pixel inside, so one is added to get the edge. An edge at 600
    // puts the buttons at 500 and 394.
    const int right = aUi.btnChart->geometry().right() + 1;
    btnAcknowledgeAlarms = new QPushButton(tr("Квитировать"), area);
    btnAcknowledgeAlarms->setObjectName(QStringLiteral("btnAcknowledgeAlarms"));
    btnAcknowledgeAlarms->setToolTip(tr("Квитировать тревоги, которые уже сняты"));
    btnAcknowledgeAlarms->setGeometry(right - kButtonWidthPx, rowTop, kButtonWidthPx, kButtonHeightPx);
    btnAlarms = new QPushButton(tr("Тревоги…"), area);
    btnAlarms->setObjectName(QStringLiteral("btnAlarms"));
    btnAlarms->setToolTip(tr("Пределы тревоги выбранного в таблице датчика (или двойной щелчок по строке)"));
    btnAlarms->setGeometry(right - 2 * kButtonWidthPx - kButtonSpacingPx, rowTop, kButtonWidthPx, kButtonHeightPx);
    // The table gives up the row's height at its top.
    sgSensors->setGeometry(table.adjusted(0, kButtonHeightPx + 2 * kRowGapPx, 0, 0));
    TEdgeAnchor::Attach(sgSensors, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    for (QWidget* button : {btnAlarms, btnAcknowledgeAlarms}) {
        button->setToolTipDuration(aUi.btnChart->toolTipDuration());
        TEdgeAnchor::Attach(button, Qt::TopEdge | Qt::RightEdge);
    }
    // Each call puts its second widget after its first, so the calls follow the order of the
    // chain.
    QWidget::setTabOrder(aTabAfter, btnAlarms);
    QWidget::setTabOrder(btnAlarms, btnAcknowledgeAlarms);

    connect(btnAlarms, &QPushButton::clicked, this, [this] { fContext.fRunCommand([this] { btnAlarmsClick(); }); });
    connect(btnAcknowledgeAlarms, &QPushButton::clicked, this,
            [this] { fContext.fRunCommand([this] { btnAcknowledgeAlarmsClick(); }); });
    // The clicked row is copied into the command, which therefore does not depend on the table's
    // current row.
    connect(sgSensors, &QTableWidget::cellDoubleClicked, this,
            [this](int aRow, int) { fContext.fRunCommand([this, aRow] { EditAlarm(aRow); }); });
    // The selected row decides whether btnAlarms is enabled, so each move of the current cell
    // recomputes it.
    connect(sgSensors, &QTableWidget::currentCellChanged, this, &TAlarmPanel::UpdateControls);
    UpdateControls();
}

void TAlarmPanel::LoadSettings(QSettings& aStore) {
    // The table and the buttons are brought up to date once, after the whole list is set.
    for (const TStoredAlarm& alarm : ReadAlarmSettings(aStore)) fContext.fAlarms->Set(alarm.fSensor, alarm.fSetting);
    fTable.Refresh();
    UpdateControls();
}

std::optional<TSensorAlarmStep> TAlarmPanel::Feed(const TPollReading& aReading) {
    // The entry is made at a sensor's first reading, watched or not. Each axis is overwritten only
    // by its own good result, so a failed one keeps its last good angle for the dialog.
    TLatestAngles& latest = fLatest[AlarmSensorOf(aReading.fSensor)];
    if (aReading.fResultX == crOK) latest.fAngleX = aReading.fAngleX;
    if (aReading.fResultY == crOK) latest.fAngleY = aReading.fAngleY;
    return fContext.fAlarms->Feed(aReading);
}

void TAlarmPanel::ShowChanges(const std::optional<TSensorAlarmStep>& aStep) {
    if (!aStep) return;  // not watched: nothing of it changes
    const TAlarmWords words(QLocale().decimalPoint().toStdString(), fContext.fLanguage);
    fContext.LogLines(words.Changes(*aStep, fContext.Session().PollInSeconds()));
    // A step may hold no changes; the table is then left alone instead of being refreshed at every
    // reading.
    if (!aStep->fStep.fChanges.empty()) Changed();
}

// With no current cell the row is -1, and EditAlarm stops when the table has no sensor for a row.
void TAlarmPanel::btnAlarmsClick() { EditAlarm(sgSensors->currentRow()); }

void TAlarmPanel::EditAlarm(int aRow) {
    const std::optional<TFoundSensor> found = fTable.SensorAt(aRow);
    if (!found) return;
    const TAlarmSensor sensor = AlarmSensorOf(*found);
    // Looked up with find so that opening the dialog adds no entry; a sensor not read yet gets
    // empty angles.
    const auto latest = fLatest.find(sensor);
    // In the units the window shows now.
    TAlarmDialog dialog(fContext.fWindow, *fContext.fBoxes, sensor, fContext.fAlarms->Setting(sensor),
                        latest != fLatest.end() ? latest->second : TLatestAngles{}, rgUnitsSeconds->isChecked());
    dialog.exec();
    switch (dialog.Outcome()) {
    // Cancelling leaves here, before anything is stored or redrawn; the other outcomes fall
    // through to the shared steps below.
    case TAlarmDialog::aoCancelled: return;
    case TAlarmDialog::aoSet: fContext.fAlarms->Set(sensor, dialog.Setting()); break;
    case TAlarmDialog::aoRemoved: fContext.fAlarms->Remove(sensor); break;
    }
    // The alarms are written after the set or removal, so the store receives the new state.
    WriteAlarmSettings(*OpenSettings(), *fContext.fAlarms);
    // The callback is optional, hence the test; it runs once the alarms already hold the new
    // setting.
    if (fContext.fAlarmSettingChanged) fContext.fAlarmSettingChanged();
    Changed();
}

void TAlarmPanel::btnAcknowledgeAlarmsClick() {
    // Acknowledging comes before Changed, so the marks and the button are worked out from the
    // cleared latches. The alarm settings are not touched, so nothing is stored.
    fContext.fAlarms->Acknowledge();
    fContext.LogLines(TAlarmWords(QLocale().decimalPoint().toStdString(), fContext.fLanguage).Acknowledged());
    Changed();
}

void TAlarmPanel::Changed() {
    fTable.Refresh();
    UpdateControls();
}

void TAlarmPanel::UpdateControls() {
    btnAlarms->setEnabled(fTable.SensorAt(sgSensors->currentRow()).has_value());
    // Only while acknowledging would clear something: a latch of an alarm
    // that is over.
    bool over = false;
    for (const TAlarmSensor& sensor : fContext.fAlarms->Watched()) {
        // Dereferenced directly: this relies on every sensor listed by Watched having a state.
        const TTiltAlarmState state = *fContext.fAlarms->State(sensor);
        for (const TAlarmFlags& flags : {state.fAngleX, state.fAngleY, state.fNoAnswer})
            over = over || (flags.fLatched && !flags.fActive);
    }
    btnAcknowledgeAlarms->setEnabled(over);
}
