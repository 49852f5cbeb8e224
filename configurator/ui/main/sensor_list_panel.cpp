/*
 * Keeps the list of found sensors on screen, changes the address of the selected one and saves the
 * set as CSV. The sensors themselves belong to the line session: an entry carries just an index
 * into the session's set, so the list has to be rebuilt after that set changes. An address change
 * takes two steps: acSetAddressExecute checks the input and hands the command to the session, and
 * AddressChangeDone later takes the result, rebuilds the list and selects the sensor again.
 */
#include "sensor_list_panel.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "line_messages.h"
#include "record_writer.h"
#include "ui_FormMain.h"
#include "widget_style.h"

namespace {}  // namespace

TSensorListPanel::TSensorListPanel(Ui::FormMain& aUi, const TPanelContext& aContext)
    : fContext(aContext),
      lbDevices(aUi.lbDevices),
      teAddressCurrent(aUi.teAddressCurrent),
      teAddressNew(aUi.teAddressNew),
      acSetAddress(aUi.acSetAddress),
      btnSetAddress(aUi.btnSetAddress) {
    // The pattern also matches an empty field, so the text still has to be tested for a number
    // before use.
    AcceptDigitsOnly(teAddressNew, QStringLiteral("[0-9]*"));
    ShowAsReadingField(teAddressCurrent, kNavy);
    SetTextColour(teAddressNew, kGreen);
}

// Returns a copy, which stays usable after the session's set changes. An entry whose stored index
// is past the end of the set counts as no selection: index 2 with two sensors left gives nothing.
std::optional<TFoundSensor> TSensorListPanel::SelectedSensor() const {
    const QList<QListWidgetItem*> selected = lbDevices->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const auto index = static_cast<std::size_t>(selected.first()->data(Qt::UserRole).toULongLong());
    const TFoundSensors& sensors = fContext.Session().Sensors();
    if (index >= sensors.size()) return std::nullopt;
    return sensors[index];
}

void TSensorListPanel::RefreshDeviceList() {
    lbDevices->clear();
    const TFoundSensors& sensors = fContext.Session().Sensors();
    for (std::size_t index = 0; index < sensors.size(); ++index) {
        const TFoundSensor& sensor = sensors[index];
        // The list given as parent takes ownership of the entry, and clear() deletes it. The text
        // reads like "#12 - name".
        auto* entry = new QListWidgetItem(QStringLiteral("#") + QString::number(sensor.fAddress) +
                                              QStringLiteral(" - ") + QString::fromStdString(sensor.fDeviceName),
                                          lbDevices);
        // SelectedSensor reads this index back to find the sensor.
        entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(index)));
    }
}

// Empties the view alone; the session keeps its sensors. With no entry left, SelectedSensor
// returns nothing.
void TSensorListPanel::Clear() { lbDevices->clear(); }

void TSensorListPanel::SelectFirst() {
    if (lbDevices->count() > 0) lbDevices->setCurrentRow(0);
}

// Uses the position in the session's set as the row, which holds because RefreshDeviceList adds
// one entry per sensor in that order. Without a match the selection stays as it was.
void TSensorListPanel::SelectEntryOf(const TFoundSensor& aSensor) {
    const TFoundSensors& sensors = fContext.Session().Sensors();
    for (std::size_t index = 0; index < sensors.size(); ++index) {
        if (sensors[index] == aSensor) {
            lbDevices->setCurrentRow(static_cast<int>(index));
            return;
        }
    }
}

void TSensorListPanel::UpdateControls() {
    const TLineSession& session = fContext.Session();
    const bool selected = SelectedSensor().has_value();
    // Tests only that the new address is a number: 300 counts as valid here and is left to the
    // range check in acSetAddressExecute.
    acSetAddress->setEnabled(session.May(
        laSetAddress, {.fSensorSelected = selected, .fNumbersValid = ParseInt32(teAddressNew->text()).has_value()}));
    const bool sensorControls = session.May(laSensorControls);
    teAddressNew->setEnabled(sensorControls);
    lbDevices->setEnabled(sensorControls);
    // Overwrites the current-address field, so a caller that wants to keep the shown text must
    // save it first and put it back afterwards.
    ShowSelectedAddress();
}

void TSensorListPanel::ShowSelectedAddress() {
    const std::optional<TFoundSensor> selected = SelectedSensor();
    teAddressCurrent->setText(selected ? QString::number(selected->fAddress) : QString());
}

QString TSensorListPanel::ShownAddress() const { return teAddressCurrent->text(); }

void TSensorListPanel::SetShownAddress(const QString& aText) { teAddressCurrent->setText(aText); }

// Goes by the enabled states, so the controls have to be updated before this is called.
void TSensorListPanel::FocusAddressChange() {
    // Ready for the address change: the focus in the new-address field.
    if (btnSetAddress->isEnabled()) btnSetAddress->setFocus();
    // Comes second so that the field wins when both are enabled; the button keeps the focus only
    // while the field is disabled.
    if (teAddressNew->isEnabled()) teAddressNew->setFocus();
}

void TSensorListPanel::acSetAddressExecute() {
    const std::optional<TFoundSensor> sensor = SelectedSensor();
    TLineSession& session = fContext.Session();
    // The sensor is dereferenced below on the strength of this check, so May has to refuse when no
    // sensor is selected.
    if (!session.May(laSetAddress, {.fSensorSelected = sensor.has_value()})) return;
    const std::uint8_t oldAddress = sensor->fAddress;
    // The field may still show the address from before an earlier change, so it is set to the one
    // the command goes to.
    teAddressCurrent->setText(QString::number(oldAddress));
    const std::int32_t newAddress = StrToInt(teAddressNew->text());
    if (newAddress < 0 || newAddress > kMaxSensorAddress) {
        fContext.fBoxes->Warning(fContext.fWindow, WrongAddressCaption(),
                                 tr("Некорректно указан адрес датчика.\r"
                                    "Адрес должен находиться в диапазоне от 0 до 255."));
        return;
    }
    // 0 passes the range check but needs the operator's consent; other addresses skip the
    // question.
    if (newAddress == 0 && fContext.fBoxes->Question(fContext.fWindow, WrongAddressCaption(),
                                                     tr("Датчик с адресом 0 будет работать некорреткно.\r"
                                                        "Вы действительно хотите присвоить датчику данный адрес?"),
                                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                                                     QMessageBox::Warning) != QMessageBox::Yes)
        return;
    // The range check has to come before this cast: narrowed to eight bits, 300 would become 44.
    session.SetAddress(*sensor, static_cast<std::uint8_t>(newAddress));
    fContext.UpdateControls();  // the commands wait for the line
}

void TSensorListPanel::AddressChangeDone(const TAddressChange& aChange) {
    fContext.LogLines(fContext.Words().AddressChangeDone(aChange));

    // The entry follows its sensor and stays selected. The current-address
    // field keeps the address the command was sent to until the operator
    // next touches the controls (a click on the entry shows the new one).
    const TFoundSensor now = fContext.Session().AddressChangeDone(aChange);
    {
        // Rebuilding clears the selection and then sets it again. With the signals blocked, slots
        // connected to the list do not run on those passing states.
        const QSignalBlocker quiet(lbDevices);
        fContext.fSensorsChanged();
        // Looks for the sensor as the session returned it after the change, since the rebuilt list
        // reflects the session's updated set.
        SelectEntryOf(now);
    }
    fContext.UpdateControlsKeepingAddress();
}

void TSensorListPanel::btnSaveSensorListClick() {
    const TRecordWriter writer(ofCsv, {{"address"}, {"type"}});
    std::string text = writer.Header();
    // Rows come from the session, not from the list entries, so the selection plays no part. With
    // no sensors the file holds the header alone.
    for (const TFoundSensor& sensor : fContext.Session().Sensors())
        text += writer.Row({std::int64_t(sensor.fAddress), sensor.fDeviceName});
    SaveTextFile(fContext, line_messages::kSensorListCaption, line_messages::kRecordFilter,
                 QByteArray::fromStdString(text), line_messages::kSensorListSaved);
}
