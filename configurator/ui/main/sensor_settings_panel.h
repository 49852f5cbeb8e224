// The selected sensor's own settings (gbSensorSettings): the zero mode
// (cmbZeroMode, btnSetZeroMode), its speed (cmbSensorBaudRate,
// btnSetSensorBaudRate), the filter constant (seFilter, btnSetFilter),
// "Сохранить настройки" (btnSaveSettings) and "Заводские настройки"
// (btnFactorySettings); the log's lines of each operation.
#pragma once

#include <QObject>

#include <vector>

#include "panel_context.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QWidget;
class TPortPanel;
class TSensorListPanel;
namespace Ui {
class FormMain;
}

class TSensorSettingsPanel : public QObject {
    Q_OBJECT

public:
    TSensorSettingsPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TSensorListPanel& aSensorList,
                         TPortPanel& aPort);

    void UpdateControls();
    // Enabled where the line allows, the area is on and the selected
    // sensor's family has the operation; a lacking one's hint says why.
    void gbSensorSettingsToggle();
    // With the settings area on, reads the selected sensor's zero mode.
    void ReadZeroModeOfSelected();
    void btnSetZeroModeClick();
    void btnSetSensorBaudRateClick();
    void btnSetFilterClick();
    void btnSaveSettingsClick();
    void btnFactorySettingsClick();

    void SensorSettingDone(const TSensorSetting& aSetting);

private:
    // Posts an operation on the selected sensor when the controls allow it.
    void PostSensorSetting(TSensorSettingKind aKind, std::uint32_t aValue = 0);
    // What the controls add to the rules for aKind on the selected sensor.
    TActionInputs Inputs(TSensorSettingKind aKind) const;

    const TPanelContext& fContext;
    TSensorListPanel& fSensorList;
    TPortPanel& fPort;
    QGroupBox* gbSensorSettings;
    QComboBox* cmbZeroMode;
    QPushButton* btnSetZeroMode;
    QComboBox* cmbSensorBaudRate;
    QPushButton* btnSetSensorBaudRate;
    QSpinBox* seFilter;
    QPushButton* btnSetFilter;
    QPushButton* btnSaveSettings;
    QPushButton* btnFactorySettings;
};
