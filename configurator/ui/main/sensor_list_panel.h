// The found sensors and the address change: the sensor list (lbDevices),
// the current address (teAddressCurrent), the new address (teAddressNew),
// "Задать адрес" (acSetAddress) and "Сохранить список датчиков"
// (btnSaveSensorList).
#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "panel_context.h"

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
namespace Ui {
class FormMain;
}

class TSensorListPanel : public QObject {
    Q_OBJECT

public:
    TSensorListPanel(Ui::FormMain& aUi, const TPanelContext& aContext);

    // The sensor of the selected list entry, or nothing.
    std::optional<TFoundSensor> SelectedSensor() const;
    // Rebuilds the list from the session's found sensors; the selection is lost.
    void RefreshDeviceList();
    // Empties the list (a search begins).
    void Clear();
    // Selects the first entry, if there is one.
    void SelectFirst();
    void UpdateControls();
    // Shows the selected sensor's address (or nothing).
    void ShowSelectedAddress();
    // The address as the current-address field shows it now.
    QString ShownAddress() const;
    void SetShownAddress(const QString& aText);
    // Hands the focus to the address change, ready for a new address.
    void FocusAddressChange();

    void acSetAddressExecute();
    void AddressChangeDone(const TAddressChange& aChange);
    // The found sensors (address, type) to a CSV file the operator chooses.
    void btnSaveSensorListClick();

private:
    // Selects the entry of aSensor (by device and address).
    void SelectEntryOf(const TFoundSensor& aSensor);

    const TPanelContext& fContext;
    QListWidget* lbDevices;
    QLineEdit* teAddressCurrent;
    QLineEdit* teAddressNew;
    QAction* acSetAddress;
    QPushButton* btnSetAddress;
};
