// The port row: the port box (cmbPort), the speed (cmbBaudRate), the delay
// before read (cedDelayPauseRead), "Быстрый обмен" (cbFastExchange),
// "Переподключать порт" (cbReopenPort), "Открыть порт" (acOpenPort) and
// "Закрыть порт" (acClosePort); the log's lines of the port's openings,
// closes and losses.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel_context.h"
#include "serial_port.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TPortComboBox;
struct TStoredSettings;
namespace Ui {
class FormMain;
}

// Where the port box's ports come from; tests replace each part.
struct TPortSources {
    // The ports offered; the transport's list when not given. Asked again
    // each time the box's list opens.
    std::function<std::vector<std::string>()> fListPorts;
    // What identifies each of those ports, in their order; QSerialPortInfo
    // and the by-id link when not given.
    std::function<std::vector<TSerialPortInfo>(const std::vector<std::string>&)> fDescribePorts;
    // A port to choose at the first showing, added to the box when missing.
    QString fInitialPort;
    // Where a fast opening reads a USB adapter's latency timer (empty:
    // /sys/class/tty).
    std::string fSysClassTtyDir;
};

class TPortPanel : public QObject {
    Q_OBJECT

public:
    TPortPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TPortSources aSources);

    // The first showing: the ports listed, then the stored choices, then the
    // --port port.
    void FillPorts();
    void ChooseInitialPort();
    void LoadSettings(const TStoredSettings& aStored);
    void SaveSettings(TStoredSettings& aValues) const;
    void UpdateControls();

    void acOpenPortExecute();
    void acClosePortExecute();
    // The speed box shows aBaudRate (after the sensor's speed was changed).
    void ShowBaudRate(std::uint32_t aBaudRate);

    // The line's reports.
    void PortOpenDone(const TPortOpenResult& aResult);
    void PortClosed(const TPortCloseResult& aResult);
    void PortLost(const TPortLostReport& aReport);

    // The port's opening as the controls set it; nothing (and a log line)
    // when they do not allow one (a delay that is no number, or out of
    // kDelayBeforeReadMinMs ... kDelayBeforeReadMaxMs). The delay is set on
    // the line at once: it stays in force even if the port then fails to
    // open.
    std::optional<TPortOpening> OpeningFromControls();

    // Right before the box's list opens: the ports as they are now; the text
    // in the box stays as the operator left it.
    void RefreshPortBox();

private:
    std::vector<TSerialPortInfo> ListPortInfos() const;
    void AddPortItems(const std::vector<TSerialPortInfo>& aPorts);
    void FitPortList();

    const TPanelContext& fContext;
    TPortSources fSources;
    TPortComboBox* cmbPort;
    QComboBox* cmbBaudRate;
    QLineEdit* cedDelayPauseRead;
    QCheckBox* cbFastExchange;
    QCheckBox* cbReopenPort;
    QAction* acOpenPort;
    QAction* acClosePort;
    // The ports the box lists now, with their details.
    std::vector<TSerialPortInfo> fListedPorts;
};
