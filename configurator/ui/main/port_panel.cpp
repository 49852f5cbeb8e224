#include "port_panel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QStringList>

#include "line_constants.h"
#include "line_engine.h"
#include "port_combo_box.h"
#include "port_line_edit.h"
#include "port_names.h"
#include "port_open_cause.h"
#include "settings.h"
#include "ui_FormMain.h"
#include "widget_style.h"

namespace {

// Room beside the longest port name in the opened list (frame, scroll bar).
constexpr int kPortListSlackPx = 24;

// A port's details for the box's list: the USB device's words in one line
// under the name, and all of them, the by-id name too, in its hint.
QString PortDetailsLine(const TSerialPortInfo& aPort) {
    QStringList parts;
    if (!aPort.fDescription.empty()) parts << QString::fromStdString(aPort.fDescription);
    if (!aPort.fManufacturer.empty()) parts << QString::fromStdString(aPort.fManufacturer);
    if (!aPort.fSerialNumber.empty())
        parts << TPortPanel::tr("сер. № %1").arg(QString::fromStdString(aPort.fSerialNumber));
    if (parts.isEmpty() && !aPort.fById.empty()) parts << QString::fromStdString(aPort.fById);
    return parts.join(QStringLiteral(", "));
}

QString PortDetailsHint(const TSerialPortInfo& aPort) {
    QStringList lines{QString::fromStdString(aPort.fPort)};
    const std::pair<const char*, const std::string*> fields[] = {
        {QT_TRANSLATE_NOOP("TPortPanel", "Описание"), &aPort.fDescription},
        {QT_TRANSLATE_NOOP("TPortPanel", "Производитель"), &aPort.fManufacturer},
        {QT_TRANSLATE_NOOP("TPortPanel", "Серийный номер"), &aPort.fSerialNumber},
        {QT_TRANSLATE_NOOP("TPortPanel", "Постоянное имя"), &aPort.fById}};
    for (const auto& [caption, value] : fields)
        if (!value->empty())
            lines << QStringLiteral("%1: %2").arg(TPortPanel::tr(caption), QString::fromStdString(*value));
    return lines.join(u'\n');
}

// What QSerialPortInfo knows of each port (Windows names it by COMn, the
// rest by its device path), with the by-id name.
std::vector<TSerialPortInfo> DescribeSystemPorts(const std::vector<std::string>& aPorts) {
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    std::vector<TSerialPortInfo> infos;
    for (const std::string& port : aPorts) {
        TSerialPortInfo info{port, {}, {}, {}, SerialPortLastingName(port)};
        const QString name = QString::fromStdString(port);
        for (const QSerialPortInfo& known : system) {
            if (known.systemLocation() != name && known.portName() != name) continue;
            info.fDescription = known.description().toStdString();
            info.fManufacturer = known.manufacturer().toStdString();
            info.fSerialNumber = known.serialNumber().toStdString();
            break;
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

}  // namespace

TPortPanel::TPortPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TPortSources aSources)
    : fContext(aContext),
      fSources(std::move(aSources)),
      cmbPort(aUi.cmbPort),
      cmbBaudRate(aUi.cmbBaudRate),
      cedDelayPauseRead(aUi.cedDelayPauseRead),
      cbFastExchange(aUi.cbFastExchange),
      cbReopenPort(aUi.cbReopenPort),
      acOpenPort(aUi.acOpenPort),
      acClosePort(aUi.acClosePort) {
    // Windows lists COMn; elsewhere the operator may also type a device path.
    if (!kPortsByNumber) cmbPort->setLineEdit(new TPortLineEdit(cmbPort));
    cmbPort->setInsertPolicy(QComboBox::NoInsert);
    // Digits only, as many as the longest delay has (four). A stored value
    // is shown as it is, and refused at opening when out of range.
    AcceptDigitsOnly(cedDelayPauseRead,
                     QStringLiteral("[0-9]{0,%1}").arg(QString::number(kDelayBeforeReadMaxMs).size()));

    // Applies to the next loss of the port, whenever it is ticked.
    connect(cbReopenPort, &QCheckBox::toggled, this, [this](bool aOn) { fContext.fEngine->SetReopenLostPort(aOn); });
    // The box is narrower than a device path: the hint shows it whole.
    connect(cmbPort, &QComboBox::currentTextChanged, cmbPort, &QWidget::setToolTip);
}

void TPortPanel::FillPorts() { AddPortItems(ListPortInfos()); }

void TPortPanel::ChooseInitialPort() {
    if (!fSources.fInitialPort.isEmpty()) {
        int index = cmbPort->findText(fSources.fInitialPort);
        if (index < 0) {
            cmbPort->addItem(fSources.fInitialPort);
            index = cmbPort->count() - 1;
        }
        cmbPort->setCurrentIndex(index);
    }
    FitPortList();
}

std::vector<TSerialPortInfo> TPortPanel::ListPortInfos() const {
    std::vector<std::string> ports;
    if (fSources.fListPorts)
        ports = fSources.fListPorts();
    else
        fContext.fEngine->Transport().GetComPortList(ports);
    if (fSources.fDescribePorts) return fSources.fDescribePorts(ports);
    return DescribeSystemPorts(ports);
}

void TPortPanel::AddPortItems(const std::vector<TSerialPortInfo>& aPorts) {
    fListedPorts = aPorts;
    for (const TSerialPortInfo& port : aPorts) {
        cmbPort->addItem(QString::fromStdString(port.fPort));
        const int index = cmbPort->count() - 1;
        cmbPort->setItemData(index, PortDetailsLine(port), kPortDetailsRole);
        cmbPort->setItemData(index, PortDetailsHint(port), Qt::ToolTipRole);
    }
}

void TPortPanel::FitPortList() {
    // Device paths and their details are longer than the box: the list
    // opens as wide as they are.
    cmbPort->view()->setMinimumWidth(cmbPort->view()->sizeHintForColumn(0) + kPortListSlackPx);
}

void TPortPanel::RefreshPortBox() {
    std::vector<TSerialPortInfo> ports = ListPortInfos();
    if (ports == fListedPorts) return;
    const QString text = cmbPort->currentText();
    const QSignalBlocker quiet(cmbPort);
    cmbPort->clear();
    AddPortItems(ports);
    // The --port port stays on offer, as at the first showing.
    if (!fSources.fInitialPort.isEmpty() && cmbPort->findText(fSources.fInitialPort) < 0)
        cmbPort->addItem(fSources.fInitialPort);
    FitPortList();
    const int index = cmbPort->findText(text);
    cmbPort->setCurrentIndex(index);
    if (index < 0) cmbPort->setEditText(text);
}

void TPortPanel::LoadSettings(const TStoredSettings& aStored) {
    int port = -1;
    if (kPortsByNumber && aStored.ComPortNum)
        port = cmbPort->findText(QStringLiteral("COM%1").arg(*aStored.ComPortNum));
    else if (!kPortsByNumber && aStored.ComPortName)
        port = cmbPort->findText(*aStored.ComPortName);
    cmbPort->setCurrentIndex(port >= 0 ? port : cmbPort->count() - 1);

    int baudRate = cmbBaudRate->findText(QString::number(aStored.ComPortBaudRate.value_or(kDefaultBaudRate)));
    if (baudRate < 0) baudRate = cmbBaudRate->findText(QString::number(kDefaultBaudRate));
    cmbBaudRate->setCurrentIndex(baudRate);

    cedDelayPauseRead->setText(QString::number(aStored.DelayPauseRead.value_or(kDefaultDelayBeforeReadMs)));
    cbFastExchange->setChecked(aStored.FastExchange.value_or(0) != 0);
    cbReopenPort->setChecked(aStored.ReopenLostPort.value_or(0) != 0);
}

void TPortPanel::SaveSettings(TStoredSettings& aValues) const {
    const QString port = cmbPort->currentText();
    if (!port.isEmpty()) {
        if (kPortsByNumber)
            aValues.ComPortNum = ParseInt32(QStringView(port).mid(kComPrefixLength));
        else
            aValues.ComPortName = port;
    }
    aValues.ComPortBaudRate = ParseInt32(cmbBaudRate->currentText());
    aValues.DelayPauseRead = ParseInt32(cedDelayPauseRead->text());
    aValues.FastExchange = cbFastExchange->isChecked() ? 1 : 0;
    aValues.ReopenLostPort = cbReopenPort->isChecked() ? 1 : 0;
}

void TPortPanel::UpdateControls() {
    const TLineSession& session = fContext.Session();
    const bool open = session.May(laOpenPort);
    for (QWidget* setting : {static_cast<QWidget*>(cmbPort), static_cast<QWidget*>(cmbBaudRate),
                             static_cast<QWidget*>(cedDelayPauseRead), static_cast<QWidget*>(cbFastExchange)})
        setting->setEnabled(open);
    acOpenPort->setEnabled(open);
    acClosePort->setEnabled(session.May(laClosePort));
}

std::optional<TPortOpening> TPortPanel::OpeningFromControls() {
    const std::optional<std::int32_t> delay = ParseInt32(cedDelayPauseRead->text());
    if (!delay || *delay < kDelayBeforeReadMinMs || *delay > kDelayBeforeReadMaxMs) {
        fContext.Log(tr("Ошибка указания времени выполнения команды (в миллисекудах)!"));
        return std::nullopt;
    }
    fContext.fEngine->SetDelayBeforeRead(*delay);
    const QString port = cmbPort->currentText();
    if (port.isEmpty()) {
        fContext.Log(tr("Не указан COM-порт!"));
        return std::nullopt;
    }
    TPortOpening opening;
    opening.fBaudRate = static_cast<std::uint32_t>(StrToInt(cmbBaudRate->currentText()));
    opening.fDelayBeforeReadMs = *delay;
    opening.fReadTimeoutMs = kOpenReadTimeoutMs;
    opening.fOptions.fFastExchange = cbFastExchange->isChecked();
    opening.fOptions.fSysClassTtyDir = fSources.fSysClassTtyDir;
    if (kPortsByNumber)
        opening.fPortNum = StrToInt(port.mid(kComPrefixLength));
    else
        opening.fPortName = port.toStdString();
    return opening;
}

void TPortPanel::acOpenPortExecute() {
    const auto refresh = qScopeGuard([this] { fContext.UpdateControls(); });
    if (!fContext.Session().May(laOpenPort)) return;
    if (const std::optional<TPortOpening> opening = OpeningFromControls()) fContext.Session().OpenPort(*opening);
}

void TPortPanel::acClosePortExecute() {
    const auto refresh = qScopeGuard([this] { fContext.UpdateControls(); });
    // Served after the exchange under way (during a search: its probe).
    if (fContext.Session().May(laClosePort)) fContext.Session().ClosePort();
}

void TPortPanel::ShowBaudRate(std::uint32_t aBaudRate) {
    const int speed = cmbBaudRate->findText(QString::number(aBaudRate));
    if (speed >= 0) cmbBaudRate->setCurrentIndex(speed);
}

void TPortPanel::PortOpenDone(const TPortOpenResult& aResult) {
    TLineSession& session = fContext.Session();
    // A reopening of the search at every speed: its own lines tell it.
    if (session.PortOpenDone(aResult)) {
        fContext.LogLines(session.TakeSpeedSearchLines());
        fContext.UpdateControls();
        return;
    }
    // The line reopened a lost port by itself: polling goes on at the next
    // tick.
    const TPortOpenFacts facts = aResult.fOpened || aResult.fReopened
                                     ? TPortOpenFacts{}
                                     : LookIntoPortOpenError(aResult.fPortName, aResult.fError);
    // What a USB adapter's latency timer costs the fast exchange, once a run.
    const bool tellLatency =
        !aResult.fReopened && TLineWords::SlowLatencyTimer(aResult) && session.FirstLatencyNote(aResult.fPortName);
    fContext.LogLines(fContext.Words().PortOpenDone(aResult, session.PortLogName(), facts, tellLatency));
    fContext.LogLines(session.TakeSpeedSearchLines());
    fContext.UpdateControls();
}

void TPortPanel::PortClosed(const TPortCloseResult& aResult) {
    if (!fContext.Session().PortClosed(aResult))
        fContext.LogLines(fContext.Words().PortClosed(aResult, fContext.Session().PortLogName()));
    fContext.UpdateControls();
}

void TPortPanel::PortLost(const TPortLostReport& aReport) {
    // Controls as after a close; the command under way has ended early (a
    // search reports its end, a poll cycle nothing), and LineIdle follows.
    fContext.Session().PortLost(aReport);
    fContext.LogLines(fContext.Words().PortLost(aReport, fContext.Session().PortLogName()));
    fContext.UpdateControls();
}
