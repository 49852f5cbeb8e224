/*
 * Sends setting operations to the selected sensor and acts on their results. A click goes through
 * PostSensorSetting, which asks the session's rules, posts the operation and refreshes the
 * controls; the outcome arrives later in SensorSettingDone. That method logs the result and may
 * post a follow-up, such as reading the zero mode back after setting it. Inputs gathers the
 * conditions for both the enabled state and the posting, so the two are judged on the same
 * grounds.
 */
#include "sensor_settings_panel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>

#include "port_panel.h"
#include "sensor_list_panel.h"
#include "settings.h"
#include "ui_FormMain.h"

namespace {

// The hint of a settings control while the selected sensor's family lacks
// its operation.
QString LackingHint(TSensorSettingKind aKind) {
    // Saving has a text of its own; the other kinds share the general one. tr is called through
    // the class because a free function has none.
    if (aKind == sskSave)
        return TSensorSettingsPanel::tr("Недоступно: датчик этого типа сохраняет настройки сразу при их установке.");
    return TSensorSettingsPanel::tr("Недоступно: датчик этого типа не поддерживает эту операцию.");
}

// The hint a control has in the form, kept while another one is shown.
const char* const kFormHint = "tarvelFormHint";

}  // namespace

// The port's speed box must be filled before this runs, because its entries are copied once, here.
TSensorSettingsPanel::TSensorSettingsPanel(Ui::FormMain& aUi, const TPanelContext& aContext,
                                           TSensorListPanel& aSensorList, TPortPanel& aPort)
    : fContext(aContext),
      fSensorList(aSensorList),
      fPort(aPort),
      gbSensorSettings(aUi.gbSensorSettings),
      cmbZeroMode(aUi.cmbZeroMode),
      btnSetZeroMode(aUi.btnSetZeroMode),
      cmbSensorBaudRate(aUi.cmbSensorBaudRate),
      btnSetSensorBaudRate(aUi.btnSetSensorBaudRate),
      seFilter(aUi.seFilter),
      btnSetFilter(aUi.btnSetFilter),
      btnSaveSettings(aUi.btnSaveSettings),
      btnFactorySettings(aUi.btnFactorySettings) {
    // The sensor's speeds are the window's.
    for (int index = 0; index < aUi.cmbBaudRate->count(); ++index)
        cmbSensorBaudRate->addItem(aUi.cmbBaudRate->itemText(index));
    // In a box that is not editable this selects the entry with the same text, and changes nothing
    // if there is none.
    cmbSensorBaudRate->setCurrentText(QString::number(kDefaultBaudRate));
    // Has to happen before the first UpdateControls, which replaces the tooltips and takes the
    // form's own text back from this property.
    for (QWidget* control :
         std::initializer_list<QWidget*>{cmbZeroMode, btnSetZeroMode, cmbSensorBaudRate, btnSetSensorBaudRate, seFilter,
                                         btnSetFilter, btnSaveSettings, btnFactorySettings})
        control->setProperty(kFormHint, control->toolTip());
}

// With no sensor selected the family counts as having the operation, so the controls show their
// usual hint, not the lacking one. The same test keeps the empty selection from being
// dereferenced.
TActionInputs TSensorSettingsPanel::Inputs(TSensorSettingKind aKind) const {
    const std::optional<TFoundSensor> selected = fSensorList.SelectedSensor();
    return {.fSensorSelected = selected.has_value(),
            .fSettingsOn = gbSensorSettings->isChecked(),
            .fFamilyHasIt = !selected || !fContext.Session().Lacks(*selected, aKind)};
}

void TSensorSettingsPanel::UpdateControls() {
    // Groups the controls by the operation they serve, so that a value field and its button are
    // switched together. A new setting needs a row here and a place in the constructor's hint
    // list.
    const std::pair<std::vector<QWidget*>, TSensorSettingKind> settings[] = {
        {{cmbZeroMode, btnSetZeroMode}, sskSetZeroMode}, {{cmbSensorBaudRate, btnSetSensorBaudRate}, sskSetBaudRate},
        {{seFilter, btnSetFilter}, sskSetFilter},        {{btnSaveSettings}, sskSave},
        {{btnFactorySettings}, sskFactoryReset},
    };
    for (const auto& [controls, kind] : settings) {
        const TActionInputs inputs = Inputs(kind);
        const bool enabled = fContext.Session().May(laSensorSetting, inputs);
        for (QWidget* control : controls) {
            control->setEnabled(enabled);
            // The lacking hint depends on the family alone: a control that is off for another
            // reason, such as a busy line, keeps the form's hint.
            control->setToolTip(!inputs.fFamilyHasIt ? LackingHint(kind) : control->property(kFormHint).toString());
        }
    }
}

// Runs for both directions of the toggle. When the area is switched off, Inputs reports that to
// May, which decides whether the zero mode is read.
void TSensorSettingsPanel::gbSensorSettingsToggle() {
    fContext.UpdateControls();
    ReadZeroModeOfSelected();
}

void TSensorSettingsPanel::ReadZeroModeOfSelected() {
    const std::optional<TFoundSensor> sensor = fSensorList.SelectedSensor();
    // May must refuse an empty selection, since the sensor is dereferenced right after.
    if (!fContext.Session().May(laReadZeroMode, Inputs(sskGetZeroMode))) return;
    fContext.Session().SensorSetting(*sensor, sskGetZeroMode);
    // A read should not disturb the current-address field, which may still show the address from
    // before a change.
    fContext.UpdateControlsKeepingAddress();
}

// Checks the rules again at the time of the click, whatever the button's state. Operations without
// a value, such as saving, pass the default 0.
void TSensorSettingsPanel::PostSensorSetting(TSensorSettingKind aKind, std::uint32_t aValue) {
    const std::optional<TFoundSensor> sensor = fSensorList.SelectedSensor();
    if (!fContext.Session().May(laSensorSetting, Inputs(aKind))) return;
    fContext.Session().SensorSetting(*sensor, aKind, aValue);
    fContext.UpdateControls();  // the commands wait for the line
}

void TSensorSettingsPanel::btnSetZeroModeClick() {
    // Index 1 is relative and any other index, even -1 for no choice, is absolute.
    // SensorSettingDone maps the mode back the same way, so the order of the box's entries must
    // match both.
    PostSensorSetting(sskSetZeroMode, cmbZeroMode->currentIndex() == 1 ? szmRelative : szmAbsolute);
}

void TSensorSettingsPanel::btnSetSensorBaudRateClick() {
    // Sends the speed itself, not the entry's index: an entry reading 9600 sends 9600.
    PostSensorSetting(sskSetBaudRate, static_cast<std::uint32_t>(StrToInt(cmbSensorBaudRate->currentText())));
}

void TSensorSettingsPanel::btnSetFilterClick() {
    // A negative number would wrap to a huge one in this cast, so the spin box's minimum must not
    // go below zero.
    PostSensorSetting(sskSetFilter, static_cast<std::uint32_t>(seFilter->value()));
}

void TSensorSettingsPanel::btnSaveSettingsClick() { PostSensorSetting(sskSave); }

void TSensorSettingsPanel::btnFactorySettingsClick() {
    const std::optional<TFoundSensor> sensor = fSensorList.SelectedSensor();
    // Keeps the question from appearing when the reset is not available. PostSensorSetting asks
    // May again once the box has been answered.
    if (!sensor || !btnFactorySettings->isEnabled()) return;
    if (fContext.fBoxes->Question(fContext.fWindow, tr("Заводские настройки"),
                                  tr("Вернуть датчику #%1 [%2] заводские настройки?\r"
                                     "Его адрес и скорость могут измениться, и датчик придётся искать заново.")
                                      .arg(sensor->fAddress)
                                      .arg(QString::fromStdString(sensor->fDeviceName)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                  QMessageBox::Question) != QMessageBox::Yes)
        return;
    PostSensorSetting(sskFactoryReset);
}

void TSensorSettingsPanel::SensorSettingDone(const TSensorSetting& aSetting) {
    TLineSession& session = fContext.Session();
    // The session takes the result first, because the steps below rely on its updated state: the
    // sensor list, the port and the check's speed.
    const TLineSession::TSettingNews news = session.SensorSettingDone(aSetting);
    // Runs on every way out, the early returns included, and after any follow-up operation has
    // been posted.
    const auto refresh = qScopeGuard([this] { fContext.UpdateControlsKeepingAddress(); });

    // Not the family's: its controls are off while such a sensor is
    // selected; the log says so once.
    if (news == TLineSession::snLacking) fContext.LogLines(fContext.Words().OperationLacking(aSetting));
    if (news != TLineSession::snResult) return;

    // The check names the speed the port was reopened at.
    fContext.LogLines(fContext.Words().SensorSettingDone(aSetting, slkListKept, session.CheckBaudRate()));
    // A failed operation ends with its log line; the boxes stay as the operator left them.
    if (aSetting.fResult != crOK) return;
    switch (aSetting.fKind) {
    // Also reached by the read posted after a mode was set. It posts nothing itself, so the
    // exchange ends here.
    case sskGetZeroMode: cmbZeroMode->setCurrentIndex(aSetting.fZeroMode == szmRelative ? 1 : 0); break;
    case sskSetZeroMode:
        // The sensor tells which mode it is in now.
        session.SensorSetting(aSetting.fSensor, sskGetZeroMode);
        break;
    case sskSetBaudRate:
        // The sensor answers only at its new speed from now on.
        if (session.PortOpen() && !session.ClosePending() &&
            fContext.fBoxes->Question(fContext.fWindow, tr("Скорость датчика"),
                                      tr("Датчик #%1 [%2] теперь отвечает только на скорости %3 бод.\r"
                                         "Переоткрыть порт на этой скорости и проверить, отвечает ли датчик?")
                                          .arg(aSetting.fSensor.fAddress)
                                          .arg(QString::fromStdString(aSetting.fSensor.fDeviceName))
                                          .arg(aSetting.fValue),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                                      QMessageBox::Question) == QMessageBox::Yes) {
            // Brings the port's speed box in line with the speed the port is about to be reopened
            // at.
            fPort.ShowBaudRate(aSetting.fValue);
            session.ChangeSpeed(aSetting.fSensor, aSetting.fValue, kOpenReadTimeoutMs);
        }
        break;
    case sskFactoryReset:
        // Where it answers now is unknown: it left the list until a search
        // finds it again.
        fContext.fSensorsChanged();
        // The session has already dropped the sensor, so this call makes the window follow.
        break;
    case sskSetFilter:
    case sskSave:
    // The log line above is all these results need.
    case sskCheck: break;
    }
}
