#include "form_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextBlock>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextCursor>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "edge_anchor.h"
#include "form_chart.h"
#include "line_constants.h"
#include "line_messages.h"
#include "port_combo_box.h"
#include "port_line_edit.h"
#include "port_names.h"
#include "port_open_cause.h"
#include "settings.h"
#include "ui_FormMain.h"

// The icons live in a static library: nothing refers to their data, so they
// are registered by hand.
static void InitIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

// A poll cycle's time as the recording writes it: local, ISO 8601 with
// milliseconds and the offset from UTC ("2026-12-16T08:33:12.345+03:00").
std::string CycleTimeText(const QDateTime& aTime)
{
    const int offset = aTime.offsetFromUtc() / 60;
    const int size = offset < 0 ? -offset : offset;
    return (aTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
            QStringLiteral("%1:%2").arg(size / 60, 2, 10, QChar(u'0')).arg(size % 60, 2, 10, QChar(u'0')))
        .toStdString();
}

// Hints stay on screen this long.
constexpr int kHintHidePauseMs = 60000;
constexpr int kPollIntervalMs = kDefaultPollIntervalMs;
// With no pause between cycles, the timer looks this often whether polling
// is asked for while none is.
constexpr int kIdlePollLookMs = 100;
// Stand-in fonts are taken smaller in these steps, down to this size.
constexpr qreal kFontStepPoints = 0.5;
constexpr qreal kMinFontPoints = 6.5;
constexpr int kCaptionSlackPx = 4;
// Room beside the longest port name in the opened list (frame, scroll bar).
constexpr int kPortListSlackPx = 24;

// A port's details for the box's list: the USB device's words in one line
// under the name, and all of them, the by-id name too, in its hint.
QString PortDetailsLine(const TSerialPortInfo& aPort)
{
    QStringList parts;
    if (!aPort.fDescription.empty())
        parts << QString::fromStdString(aPort.fDescription);
    if (!aPort.fManufacturer.empty())
        parts << QString::fromStdString(aPort.fManufacturer);
    if (!aPort.fSerialNumber.empty())
        parts << QStringLiteral("сер. № %1").arg(QString::fromStdString(aPort.fSerialNumber));
    if (parts.isEmpty() && !aPort.fById.empty())
        parts << QString::fromStdString(aPort.fById);
    return parts.join(QStringLiteral(", "));
}

QString PortDetailsHint(const TSerialPortInfo& aPort)
{
    QStringList lines{QString::fromStdString(aPort.fPort)};
    const std::pair<const char*, const std::string*> fields[] = {{"Описание", &aPort.fDescription},
                                                                 {"Производитель", &aPort.fManufacturer},
                                                                 {"Серийный номер", &aPort.fSerialNumber},
                                                                 {"Постоянное имя", &aPort.fById}};
    for (const auto& [caption, value] : fields)
        if (!value->empty())
            lines << QStringLiteral("%1: %2").arg(QString::fromUtf8(caption), QString::fromStdString(*value));
    return lines.join(u'\n');
}

// What QSerialPortInfo knows of each port (Windows names it by COMn, the
// rest by its device path), with the by-id name.
std::vector<TSerialPortInfo> DescribeSystemPorts(const std::vector<std::string>& aPorts)
{
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    std::vector<TSerialPortInfo> infos;
    for (const std::string& port : aPorts) {
        TSerialPortInfo info{port, {}, {}, {}, SerialPortLastingName(port)};
        const QString name = QString::fromStdString(port);
        for (const QSerialPortInfo& known : system) {
            if (known.systemLocation() != name && known.portName() != name)
                continue;
            info.fDescription = known.description().toStdString();
            info.fManufacturer = known.manufacturer().toStdString();
            info.fSerialNumber = known.serialNumber().toStdString();
            break;
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);

// Text in aColor while the edit is usable; greyed like any other when not.
void SetTextColour(QLineEdit* aEdit, const QColor& aColor)
{
    QPalette palette = aEdit->palette();
    palette.setColor(QPalette::Active, QPalette::Text, aColor);
    palette.setColor(QPalette::Inactive, QPalette::Text, aColor);
    aEdit->setPalette(palette);
}

// A field the operator reads, not types into: the panel's colour behind it.
void ShowAsReadingField(QLineEdit* aEdit, const QColor& aColor)
{
    SetTextColour(aEdit, aColor);
    QPalette palette = aEdit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    aEdit->setPalette(palette);
}

void AcceptDigitsOnly(QLineEdit* aEdit, const QString& aPattern)
{
    aEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(aPattern), aEdit));
}

QString Text(const char* aUtf8)
{
    return QString::fromUtf8(aUtf8);
}

// The caption of every box about an address.
QString WrongAddressCaption()
{
    return QStringLiteral("Неверный адрес");
}

QString TimeoutOutOfRangeText()
{
    return Text(line_messages::kTimeoutOutOfRange);
}

// The get and the set of the zero mode are one operation to the operator.
TSensorSettingKind OperationOf(TSensorSettingKind aKind)
{
    return aKind == sskGetZeroMode ? sskSetZeroMode : aKind;
}

// The hint of a settings control while the selected sensor's family lacks
// its operation.
QString LackingHint(TSensorSettingKind aKind)
{
    if (aKind == sskSave)
        return QStringLiteral("Недоступно: датчик этого типа сохраняет настройки сразу при их установке.");
    return QStringLiteral("Недоступно: датчик этого типа не поддерживает эту операцию.");
}

// The hint a control has in the form, kept while another one is shown.
const char* const kFormHint = "tarvelFormHint";

// The columns of the table of every found sensor.
enum TSensorColumn { tcAddress, tcType, tcAngleX, tcAngleY, tcTemp1, tcTemp2, tcTime, tcFailures };

}  // namespace

// Hands every report of the engine to the window's thread, in order. The
// window outlives the engine; what is still queued for a window that is gone
// is dropped with it.
class TFormMain::TLineEvents final : public TLineListener {
public:
    explicit TLineEvents(TFormMain& aForm) : fForm(aForm) {}

    void CommandStarted(TLineCommandId aId, TLineCommandKind aKind) override
    {
        Queue([this, aId, aKind] { fForm.LineCommandStarted(aId, aKind); });
    }
    void CommandFailed(TLineCommandId, TLineCommandKind aKind, const std::string& aMessage) override
    {
        Queue([this, aKind, message = QString::fromStdString(aMessage)] { fForm.LineCommandFailed(aKind, message); });
    }
    void LineIdle() override
    {
        Queue([this] { fForm.LineIdle(); });
    }
    void PortOpenDone(const TPortOpenResult& aResult) override
    {
        Queue([this, aResult] { fForm.PortOpenDone(aResult); });
    }
    void PortClosed(const TPortCloseResult& aResult) override
    {
        Queue([this, aResult] { fForm.PortClosed(aResult); });
    }
    void PortLost(const TPortLostReport& aReport) override
    {
        Queue([this, aReport] { fForm.PortLost(aReport); });
    }
    void SearchStep(std::uint8_t) override
    {
        Queue([this] { fForm.StepProgress(); });
    }
    void SearchFound(const TFoundSensor& aSensor) override
    {
        Queue([this, aSensor] { fForm.LogFound(aSensor); });
    }
    void SearchFinished(const TFoundSensors& aSensors, bool) override
    {
        Queue([this, aSensors] { fForm.SearchFinishNotify(aSensors); });
    }
    void QuickSearchTried(const TQuickSearchTry& aTry) override
    {
        Queue([this, aTry] { fForm.QuickSearchTried(aTry); });
    }
    void QuickSearchFinished(const TFoundSensors& aSensors) override
    {
        Queue([this, aSensors] { fForm.QuickSearchFinished(aSensors); });
    }
    void AddressChangeDone(const TAddressChange& aChange) override
    {
        Queue([this, aChange] { fForm.AddressChangeDone(aChange); });
    }
    void PollCycleDone(const TPollReading& aReading) override
    {
        Queue([this, aReading] { fForm.PollCycleDone(aReading); });
    }
    void SensorSettingDone(const TSensorSetting& aSetting) override
    {
        Queue([this, aSetting] { fForm.SensorSettingDone(aSetting); });
    }

private:
    // Each report is one command of the window's: an error inside it goes
    // to the error report, as for the operator's commands.
    template <class TCall>
    void Queue(TCall aCall)
    {
        QMetaObject::invokeMethod(
            &fForm, [this, call = std::move(aCall)] { fForm.RunCommand(call); }, Qt::QueuedConnection);
    }

    TFormMain& fForm;
};

TFormMain::TFormMain(TFormMainOptions aOptions, QWidget* aParent)
    : QWidget(aParent), ui(std::make_unique<Ui::FormMain>()), fOptions(std::move(aOptions))
{
    InitIconResources();
    if (!fOptions.MessageBoxes)
        fOptions.MessageBoxes = std::make_unique<TQtMessageBoxes>();
    ui->setupUi(this);
    SetUpControls();
    ConnectEvents();
    FormCreate();
}

TFormMain::~TFormMain()
{
    FormDestroy();
}

void TFormMain::SetUpControls()
{
    FitFont();

    // Windows lists COMn; elsewhere the operator may also type a device path.
    if (!kPortsByNumber)
        ui->cmbPort->setLineEdit(new TPortLineEdit(ui->cmbPort));
    ui->cmbPort->setInsertPolicy(QComboBox::NoInsert);

    // Digits only. The delay takes at most four when typed, but a stored
    // value is shown as it is.
    AcceptDigitsOnly(ui->cedDelayPauseRead, QStringLiteral("[0-9]{0,4}"));
    AcceptDigitsOnly(ui->teTimeout, QStringLiteral("[0-9]*"));
    AcceptDigitsOnly(ui->teAddressNew, QStringLiteral("[0-9]*"));
    AcceptDigitsOnly(ui->tePollInterval, QStringLiteral("[0-9]{0,7}"));

    ShowAsReadingField(ui->teAddressCurrent, kNavy);
    ShowAsReadingField(ui->teAngleX, kBlue);
    ShowAsReadingField(ui->teAngleY, kBlue);
    ShowAsReadingField(ui->teTemp1, kMaroon);
    ShowAsReadingField(ui->teTemp2, kMaroon);
    SetTextColour(ui->teAddressNew, kGreen);

    // Section captions cover their line only as far as their text goes.
    for (QLabel* caption : {ui->lblSearch, ui->lblAddress, ui->lblReadings})
        caption->adjustSize();
    // The interval's caption covers the section's line as far as its text goes.
    const int intervalCaption = ui->lblPollInterval->fontMetrics().horizontalAdvance(ui->lblPollInterval->text()) +
                                kCaptionSlackPx;
    ui->lblPollInterval->setGeometry(ui->lblPollInterval->geometry().adjusted(
        std::max(0, ui->lblPollInterval->width() - intervalCaption), 0, 0, 0));

    const std::pair<TActionButton*, QAction*> buttons[] = {
        {ui->btnOpenPort, ui->acOpenPort},       {ui->btnClosePort, ui->acClosePort},
        {ui->Button1, ui->acExit},               {ui->btnSearchStart, ui->acSearchStart},
        {ui->btnSearchStop, ui->acSearchStop},   {ui->btnQuickSearch, ui->acQuickSearch},
        {ui->btnSetAddress, ui->acSetAddress},   {ui->btnLogClear, ui->acClearLog},
    };
    for (const auto& [button, action] : buttons)
        button->setAction(action);

    // The sensor's speeds are the window's.
    for (int index = 0; index < ui->cmbBaudRate->count(); ++index)
        ui->cmbSensorBaudRate->addItem(ui->cmbBaudRate->itemText(index));
    ui->cmbSensorBaudRate->setCurrentText(QString::number(kDefaultBaudRate));
    for (QWidget* control : SettingControls())
        control->setProperty(kFormHint, control->toolTip());
    ui->sgSensors->verticalHeader()->hide();
    // Two-line captions keep the temperatures' columns narrow.
    QHeaderView* header = ui->sgSensors->horizontalHeader();
    header->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    header->setMinimumHeight(2 * header->fontMetrics().height() + kCaptionSlackPx);
    const int failuresWidth = header->fontMetrics().horizontalAdvance(QStringLiteral("Сбоев")) + 3 * kCaptionSlackPx;
    const int temperatureWidth = header->fontMetrics().horizontalAdvance(QStringLiteral("Температура")) + 2 * kCaptionSlackPx;
    const int columnWidths[] = {40, 70, 52, 52, temperatureWidth, temperatureWidth, 54, failuresWidth};
    // The device names differ at their ends.
    ui->sgSensors->setTextElideMode(Qt::ElideLeft);
    ui->sgSensors->setWordWrap(false);
    ui->sgSensors->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int column = 0; column < static_cast<int>(std::size(columnWidths)); ++column)
        ui->sgSensors->setColumnWidth(column, columnWidths[column]);

    // The panels take their design sizes first, so that the anchors measure
    // their distances from them.
    layout()->activate();
    const Qt::Edges allEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    TEdgeAnchor::Attach(ui->Button1, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->lbDevices, allEdges);
    TEdgeAnchor::Attach(ui->cpnMainControls, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    TEdgeAnchor::Attach(ui->btnLogClear, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->btnLogSave, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->mmLog, allEdges);
    TEdgeAnchor::Attach(ui->sgSensors, allEdges);
    TEdgeAnchor::Attach(ui->btnChart, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->btnSaveSensorList, Qt::TopEdge | Qt::RightEdge);

    // A log that shows its newest line keeps showing it when the window is
    // resized; one scrolled back by the operator stays where it is.
    QScrollBar* logScroll = ui->mmLog->verticalScrollBar();
    connect(logScroll, &QScrollBar::valueChanged, this,
            [this, logScroll](int aValue) { fLogAtEnd = aValue == logScroll->maximum(); });
    connect(logScroll, &QScrollBar::rangeChanged, this, [this, logScroll](int, int aMaximum) {
        if (fLogAtEnd)
            logScroll->setValue(aMaximum);
    });

    tmGetData = new QTimer(this);
    tmGetData->setObjectName(QStringLiteral("tmGetData"));
    tmGetData->setInterval(kPollIntervalMs);
    // A coarse timer may fire 5 % early or late: the pause is a second.
    tmGetData->setTimerType(Qt::PreciseTimer);
}

void TFormMain::FitFont()
{
    // The form is laid out in pixels for Tahoma 8 pt. Where Tahoma is missing,
    // a family of like widths stands in; failing those, the wider default is
    // taken a little smaller, until the longest caption of its room fits.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    const int room = ui->cbRequest->width() - style()->pixelMetric(QStyle::PM_IndicatorWidth) -
                     style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - kCaptionSlackPx;
    while (font.pointSizeF() > kMinFontPoints &&
           QFontMetrics(font).horizontalAdvance(ui->cbRequest->text()) > room)
        font.setPointSizeF(font.pointSizeF() - kFontStepPoints);
    setFont(font);
}

void TFormMain::ConnectEvents()
{
    const std::pair<QAction*, void (TFormMain::*)()> commands[] = {
        {ui->acOpenPort, &TFormMain::acOpenPortExecute},
        {ui->acClosePort, &TFormMain::acClosePortExecute},
        {ui->acExit, &TFormMain::acExitExecute},
        {ui->acSearchStart, &TFormMain::acSearchStartExecute},
        {ui->acSearchStop, &TFormMain::acSearchStopExecute},
        {ui->acQuickSearch, &TFormMain::acQuickSearchExecute},
        {ui->acSetAddress, &TFormMain::acSetAddressExecute},
        {ui->acClearLog, &TFormMain::acClearLogExecute},
    };
    for (const auto& [action, handler] : commands) {
        connect(action, &QAction::triggered, this,
                [this, handler = handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    }
    connect(ui->lbDevices, &QListWidget::itemSelectionChanged, this, &TFormMain::lbDevicesClick);
    // A click on the entry already selected refreshes too (after an address
    // change, the current-address field then shows the new address).
    connect(ui->lbDevices, &QListWidget::itemClicked, this, &TFormMain::lbDevicesClick);
    connect(ui->teAddressFrom, &QLineEdit::textChanged, this, &TFormMain::teAddressFromChange);
    connect(ui->teAddressTill, &QLineEdit::textChanged, this, &TFormMain::teAddressTillChange);
    connect(ui->teAddressNew, &QLineEdit::textChanged, this, &TFormMain::teAddressNewChange);
    connect(ui->cbRequest, &QCheckBox::toggled, this, &TFormMain::cbRequestClick);
    connect(ui->cbRequestAll, &QCheckBox::toggled, this, &TFormMain::cbRequestAllClick);
    connect(ui->tePollInterval, &QLineEdit::textChanged, this, &TFormMain::tePollIntervalChange);
    connect(ui->btnChart, &QPushButton::clicked, this, &TFormMain::btnChartClick);
    connect(ui->btnLogSave, &QPushButton::clicked, this, [this] { RunCommand([this] { btnLogSaveClick(); }); });
    connect(ui->btnSaveSensorList, &QPushButton::clicked, this,
            [this] { RunCommand([this] { btnSaveSensorListClick(); }); });
    connect(ui->cbRecord, &QCheckBox::clicked, this, [this] { RunCommand([this] { cbRecordClick(); }); });
    const std::pair<QPushButton*, void (TFormMain::*)()> settings[] = {
        {ui->btnSetZeroMode, &TFormMain::btnSetZeroModeClick},
        {ui->btnSetSensorBaudRate, &TFormMain::btnSetSensorBaudRateClick},
        {ui->btnSetFilter, &TFormMain::btnSetFilterClick},
        {ui->btnSaveSettings, &TFormMain::btnSaveSettingsClick},
        {ui->btnFactorySettings, &TFormMain::btnFactorySettingsClick},
    };
    for (const auto& [button, handler] : settings) {
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    }
    // Applies to the next loss of the port, whenever it is ticked.
    connect(ui->cbReopenPort, &QCheckBox::toggled, this,
            [this](bool aOn) { fEngine->SetReopenLostPort(aOn); });
    connect(ui->gbSensorSettings, &QGroupBox::toggled, this,
            [this] { RunCommand([this] { gbSensorSettingsToggle(); }); });
    // A newly selected sensor shows its zero mode (with the settings on).
    connect(ui->lbDevices, &QListWidget::itemSelectionChanged, this,
            [this] { RunCommand([this] { ReadZeroModeOfSelected(); }); });
    connect(tmGetData, &QTimer::timeout, this, &TFormMain::tmGetDataTimer);
    connect(qApp, &QApplication::focusChanged, this, &TFormMain::FocusChanged);
    // The box is narrower than a device path: the hint shows it whole.
    connect(ui->cmbPort, &QComboBox::currentTextChanged, ui->cmbPort, &QWidget::setToolTip);
    // A newly plugged adapter shows up the next time the list opens.
    connect(ui->cmbPort, &TPortComboBox::PopupAboutToShow, this, [this] { RunCommand([this] { RefreshPortBox(); }); });
}

void TFormMain::FormCreate()
{
    // The window may grow, never shrink below the size it was drawn at.
    setMinimumSize(size());
    for (QWidget* child : findChildren<QWidget*>())
        child->setToolTipDuration(kHintHidePauseMs);

    fLineEvents = std::make_unique<TLineEvents>(*this);
    fEngine = std::make_unique<TLineEngine>(*fLineEvents);
}

void TFormMain::showEvent(QShowEvent* aEvent)
{
    QWidget::showEvent(aEvent);
    if (fShown)
        return;  // only the first showing sets the window up
    fShown = true;
    if (const QScreen* where = screen())
        move(where->availableGeometry().center() - rect().center());
    RunCommand([this] { FormShow(); });
}

void TFormMain::FormShow()
{
    // Even if a step fails, the controls match the state and polling runs.
    const auto finish = qScopeGuard([this] {
        UpdateControls();
        tmGetData->start();
    });

    AddPortItems(ListPortInfos());

    LoadSettings();
    if (!fOptions.InitialPort.isEmpty()) {
        int index = ui->cmbPort->findText(fOptions.InitialPort);
        if (index < 0) {
            ui->cmbPort->addItem(fOptions.InitialPort);
            index = ui->cmbPort->count() - 1;
        }
        ui->cmbPort->setCurrentIndex(index);
    }
    FitPortList();
    LoadDrivers();
}

std::vector<TSerialPortInfo> TFormMain::ListPortInfos() const
{
    std::vector<std::string> ports;
    if (fOptions.ListPorts)
        ports = fOptions.ListPorts();
    else
        fEngine->Transport().GetComPortList(ports);
    if (fOptions.DescribePorts)
        return fOptions.DescribePorts(ports);
    return DescribeSystemPorts(ports);
}

void TFormMain::AddPortItems(const std::vector<TSerialPortInfo>& aPorts)
{
    fListedPorts = aPorts;
    for (const TSerialPortInfo& port : aPorts) {
        ui->cmbPort->addItem(QString::fromStdString(port.fPort));
        const int index = ui->cmbPort->count() - 1;
        ui->cmbPort->setItemData(index, PortDetailsLine(port), kPortDetailsRole);
        ui->cmbPort->setItemData(index, PortDetailsHint(port), Qt::ToolTipRole);
    }
}

void TFormMain::FitPortList()
{
    // Device paths and their details are longer than the box: the list
    // opens as wide as they are.
    ui->cmbPort->view()->setMinimumWidth(ui->cmbPort->view()->sizeHintForColumn(0) + kPortListSlackPx);
}

void TFormMain::RefreshPortBox()
{
    std::vector<TSerialPortInfo> ports = ListPortInfos();
    if (ports == fListedPorts)
        return;
    const QString text = ui->cmbPort->currentText();
    const QSignalBlocker quiet(ui->cmbPort);
    ui->cmbPort->clear();
    AddPortItems(ports);
    // The --port port stays on offer, as at the first showing.
    if (!fOptions.InitialPort.isEmpty() && ui->cmbPort->findText(fOptions.InitialPort) < 0)
        ui->cmbPort->addItem(fOptions.InitialPort);
    FitPortList();
    const int index = ui->cmbPort->findText(text);
    ui->cmbPort->setCurrentIndex(index);
    if (index < 0)
        ui->cmbPort->setEditText(text);
}

bool TFormMain::FormCloseQuery()
{
    if (!fSearching && !LineBusy() && !fPollPending)
        return true;
    // The command under way ends after its exchange under way (a search
    // after its probe), what is queued is dropped, and the window closes
    // once the line is idle, without the search's box.
    fNeedClose = true;
    CancelLine();
    return false;
}

void TFormMain::closeEvent(QCloseEvent* aEvent)
{
    if (!FormCloseQuery()) {
        aEvent->ignore();
        return;
    }
    FormClose();
    aEvent->accept();
}

void TFormMain::FormClose()
{
    // A cycle already posted by the last tick must not run after the window
    // has gone: it would hold the program for a whole cycle before it ends.
    fClosed = true;
    tmGetData->stop();
    SaveSettings();
}

void TFormMain::FormDestroy()
{
    // Nothing of the window reacts any more while it is taken apart.
    tmGetData->stop();
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    disconnect(qApp, nullptr, this, nullptr);  // focus moves as the controls go
    // The entries name the found sensors, which live in the engine; the
    // engine ends its command under way, then frees the found sensors, the
    // drivers and the port, in that order. Its last reports die with the
    // window.
    ui->lbDevices->clear();
    fEngine.reset();
    fLineEvents.reset();
}

void TFormMain::LoadSettings()
{
    const std::unique_ptr<QSettings> store = OpenSettings();
    const TStoredSettings stored = ReadSettings(*store);

    int port = -1;
    if (kPortsByNumber && stored.ComPortNum)
        port = ui->cmbPort->findText(QStringLiteral("COM%1").arg(*stored.ComPortNum));
    else if (!kPortsByNumber && stored.ComPortName)
        port = ui->cmbPort->findText(*stored.ComPortName);
    ui->cmbPort->setCurrentIndex(port >= 0 ? port : ui->cmbPort->count() - 1);

    int baudRate = ui->cmbBaudRate->findText(QString::number(stored.ComPortBaudRate.value_or(kDefaultBaudRate)));
    if (baudRate < 0)
        baudRate = ui->cmbBaudRate->findText(QString::number(kDefaultBaudRate));
    ui->cmbBaudRate->setCurrentIndex(baudRate);

    ui->teTimeout->setText(QString::number(stored.ComPortTimeout.value_or(kDefaultReadTimeoutMs)));
    ui->cedDelayPauseRead->setText(QString::number(stored.DelayPauseRead.value_or(kDefaultDelayBeforeReadMs)));
    ui->cbFastExchange->setChecked(stored.FastExchange.value_or(0) != 0);
    ui->tePollInterval->setText(QString::number(stored.PollInterval.value_or(kDefaultPollIntervalMs)));
    ui->cbReopenPort->setChecked(stored.ReopenLostPort.value_or(0) != 0);
}

void TFormMain::SaveSettings()
{
    TStoredSettings values;
    const QString port = ui->cmbPort->currentText();
    if (!port.isEmpty()) {
        if (kPortsByNumber)
            values.ComPortNum = ParseInt32(QStringView(port).mid(kComPrefixLength));
        else
            values.ComPortName = port;
    }
    values.ComPortBaudRate = ParseInt32(ui->cmbBaudRate->currentText());
    values.ComPortTimeout = ParseInt32(ui->teTimeout->text());
    values.DelayPauseRead = ParseInt32(ui->cedDelayPauseRead->text());
    values.FastExchange = ui->cbFastExchange->isChecked() ? 1 : 0;
    values.PollInterval = ParseInt32(ui->tePollInterval->text());
    values.ReopenLostPort = ui->cbReopenPort->isChecked() ? 1 : 0;
    WriteSettings(*OpenSettings(), values);
}

void TFormMain::LoadDrivers()
{
    ui->cmbDriver->clear();
    fSensors.clear();
    // A library that fails while it is tried ends the loading with an error
    // report, but the drivers loaded before it are in use by the searches:
    // the box offers them all the same.
    const auto offerLoaded = qScopeGuard([this] {
        const std::vector<std::string> names = fEngine->DriverNames();
        // A folder without a single library leaves the box empty; libraries
        // that all refused still offer "Авто".
        if (names.empty() && FindDriverFiles(fOptions.DriverFolder).empty())
            return;
        ui->cmbDriver->addItem(QStringLiteral("Авто"));
        for (const std::string& name : names)
            ui->cmbDriver->addItem(QString::fromStdString(name));
        ui->cmbDriver->setCurrentIndex(0);
    });
    fEngine->LoadDrivers(fOptions.DriverFolder, [this](const std::string& aDeviceName) {
        LogLines(Words().DriverAdded(aDeviceName));
    });
}

void TFormMain::Log(const QString& aText)
{
    // Every line ends with a line break, as in a memo: the caret then rests
    // on the empty line after the newest one, and an empty text is a line.
    QTextCursor cursor(ui->mmLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(aText + u'\n');
    QTextDocument* const document = ui->mmLog->document();
    const int limit = std::max(fOptions.LogLineLimit, 2);
    if (document->blockCount() - 1 > limit) {
        // The oldest lines go; the first line says how many have gone.
        if (fLogDropped == 0) {
            QTextCursor(document).insertText(QStringLiteral("\n"));
        }
        const int excess = document->blockCount() - 1 - limit;
        QTextCursor drop(document->findBlockByNumber(1));
        drop.setPosition(document->findBlockByNumber(1 + excess).position(), QTextCursor::KeepAnchor);
        drop.removeSelectedText();
        fLogDropped += excess;
        const QTextBlock first = document->firstBlock();
        QTextCursor notice(first);
        notice.setPosition(first.position() + first.length() - 1, QTextCursor::KeepAnchor);
        notice.insertText(FormatLogText(QString::fromUtf8(line_messages::kLogLinesDropped), {fLogDropped, limit}));
        cursor.movePosition(QTextCursor::End);
    }
    ui->mmLog->setTextCursor(cursor);
    // The caret on the last line is "visible" to the edit while that line
    // is cut off at the bottom, by how much depends on the font: show the
    // end of the log outright.
    ui->mmLog->ensureCursorVisible();
    QScrollBar* scroll = ui->mmLog->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

void TFormMain::Log(const QString& aFormat, std::initializer_list<TLogArg> aArgs)
{
    Log(FormatLogText(aFormat, aArgs));
}

void TFormMain::LogLines(const TLogLines& aLines)
{
    for (const std::string& line : aLines)
        Log(QString::fromStdString(line));
}

std::optional<TFoundSensor> TFormMain::SelectedSensor() const
{
    const QList<QListWidgetItem*> selected = ui->lbDevices->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    const auto index = static_cast<std::size_t>(selected.first()->data(Qt::UserRole).toULongLong());
    if (index >= fSensors.size())
        return std::nullopt;
    return fSensors[index];
}

void TFormMain::UpdateControls()
{
    const bool portOpen = fPortOpen;
    const bool searching = fSearching;
    // While a command runs on the line, those that would change what it
    // works on wait; the port's close is always offered.
    const bool busy = LineBusy();
    const bool polling = ui->cbRequest->isChecked() || ui->cbRequestAll->isChecked();
    const auto number = [](const QLineEdit* aEdit) { return ParseInt32(aEdit->text()).has_value(); };
    const std::optional<TFoundSensor> selected = SelectedSensor();
    const bool sensorCommands = portOpen && !searching && !polling && !busy;

    for (QWidget* portSetting : {static_cast<QWidget*>(ui->cmbPort), static_cast<QWidget*>(ui->cmbBaudRate),
                                 static_cast<QWidget*>(ui->cedDelayPauseRead), static_cast<QWidget*>(ui->cbFastExchange)})
        portSetting->setEnabled(!portOpen && !busy);
    ui->acOpenPort->setEnabled(!portOpen && !busy);
    ui->acClosePort->setEnabled(portOpen && !fClosePending);
    ui->cmbDriver->setEnabled(!searching);
    ui->acSearchStart->setEnabled(sensorCommands && number(ui->teAddressFrom) && number(ui->teAddressTill) &&
                                  number(ui->teTimeout));
    ui->acSearchStop->setEnabled(portOpen && searching);
    ui->acQuickSearch->setEnabled(sensorCommands && number(ui->teTimeout));
    ui->acSetAddress->setEnabled(sensorCommands && selected.has_value() && number(ui->teAddressNew));
    for (QWidget* sensorControl : {static_cast<QWidget*>(ui->teAddressFrom), static_cast<QWidget*>(ui->teAddressTill),
                                   static_cast<QWidget*>(ui->teTimeout), static_cast<QWidget*>(ui->teAddressNew),
                                   static_cast<QWidget*>(ui->lbDevices), static_cast<QWidget*>(ui->cbRequest),
                                   static_cast<QWidget*>(ui->cbRequestAll)})
        sensorControl->setEnabled(portOpen && !searching && !busy);

    // The settings of the selected sensor, with the area switched on, where
    // its family has the operation.
    const bool settingCommands = sensorCommands && selected.has_value() && ui->gbSensorSettings->isChecked();
    const std::pair<std::vector<QWidget*>, TSensorSettingKind> settings[] = {
        {{ui->cmbZeroMode, ui->btnSetZeroMode}, sskSetZeroMode},
        {{ui->cmbSensorBaudRate, ui->btnSetSensorBaudRate}, sskSetBaudRate},
        {{ui->seFilter, ui->btnSetFilter}, sskSetFilter},
        {{ui->btnSaveSettings}, sskSave},
        {{ui->btnFactorySettings}, sskFactoryReset},
    };
    for (const auto& [controls, kind] : settings) {
        const bool lacking = selected && Lacks(*selected, kind);
        for (QWidget* control : controls) {
            control->setEnabled(settingCommands && !lacking);
            control->setToolTip(lacking ? LackingHint(kind) : control->property(kFormHint).toString());
        }
    }

    ui->teAddressCurrent->setText(selected ? QString::number(selected->fAddress) : QString());
    // The operator sees that the line is at work (a poll cycle is routine).
    if (busy || searching)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    PlaceFocus();
}

void TFormMain::FocusChanged(QWidget* aOld, QWidget* aNow)
{
    // Only a control of this window that a command has just disabled: Qt
    // hands its focus to the next one in the tab order, which may be
    // "Выход", where the next Space would end the session. The controls of
    // the task at hand may still be disabled at this moment (the command
    // enables them after), so the focus is placed once the command is done.
    if (aOld == nullptr || aOld->isEnabled() || aOld->window() != this || fMovingFocus)
        return;
    if (aNow != nullptr && aNow->window() != this)
        return;
    fFocusHandedTo = aNow;
    fFocusToPlace = true;
    QMetaObject::invokeMethod(this, &TFormMain::PlaceFocus, Qt::QueuedConnection);
}

void TFormMain::PlaceFocus()
{
    if (!fFocusToPlace)
        return;
    // The operator moved it meanwhile: it stays.
    if (QApplication::focusWidget() != fFocusHandedTo) {
        fFocusToPlace = false;
        return;
    }
    const bool portOpen = fPortOpen;
    const bool searching = fSearching;
    // The controls of the task at hand, most likely first.
    std::vector<QWidget*> candidates;
    if (!portOpen)
        candidates = {ui->btnOpenPort, ui->cmbPort};
    else if (searching)
        candidates = {ui->btnSearchStop, ui->mmLog};
    else
        candidates = {ui->btnSearchStart, ui->btnQuickSearch, ui->teAddressFrom, ui->lbDevices, ui->cbRequest,
                      ui->btnClosePort};
    for (QWidget* candidate : candidates) {
        if (candidate->isEnabled() && candidate->isVisible() && candidate->focusPolicy() != Qt::NoFocus) {
            fFocusToPlace = false;
            const QScopedValueRollback moving(fMovingFocus, true);
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // None yet (the line is still at the command): when the controls change.
}

void TFormMain::RefreshDeviceList()
{
    ui->lbDevices->clear();
    for (std::size_t index = 0; index < fSensors.size(); ++index) {
        const TFoundSensor& sensor = fSensors[index];
        auto* entry = new QListWidgetItem(QStringLiteral("#") + QString::number(sensor.fAddress) + QStringLiteral(" - ") +
                                              QString::fromStdString(sensor.fDeviceName),
                                          ui->lbDevices);
        entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(index)));
    }
    RefreshSensorTable();
}

void TFormMain::SelectEntryOf(const TFoundSensor& aSensor)
{
    for (std::size_t index = 0; index < fSensors.size(); ++index) {
        if (fSensors[index] == aSensor) {
            ui->lbDevices->setCurrentRow(static_cast<int>(index));
            return;
        }
    }
}

void TFormMain::StepProgress()
{
    ui->pbSearch->setValue(std::min(ui->pbSearch->value() + 1, ui->pbSearch->maximum()));
}

void TFormMain::LogFound(const TFoundSensor& aSensor)
{
    LogLines(Words().SearchFound(aSensor));
}

void TFormMain::SearchFinishNotify(const TFoundSensors& aSensors)
{
    CommandEnded();
    fSearching = false;
    fSensors = aSensors;
    if (fNeedClose)
        return;  // the window closes once the line is idle
    fOptions.MessageBoxes->Information(this, Text(line_messages::kSearchCaption), Text(line_messages::kSearchFinished));
    ui->pbSearch->setValue(0);
    ui->pbSearch->hide();
    RefreshDeviceList();
    UpdateControls();
}

std::int32_t TFormMain::StrToInt(const QString& aText)
{
    if (const std::optional<std::int32_t> value = ParseInt32(aText))
        return *value;
    throw TConvertError(QStringLiteral("\"%1\" не является допустимым целым числом.").arg(aText).toStdString());
}

void TFormMain::RunCommand(const std::function<void()>& aCommand)
{
    try {
        aCommand();
    } catch (const std::exception& error) {
        fOptions.MessageBoxes->ErrorReport(this, QString::fromUtf8(error.what()));
    } catch (...) {
        fOptions.MessageBoxes->ErrorReport(this, QStringLiteral("Неизвестная ошибка."));
    }
}

std::string TFormMain::PortLogName() const
{
    return ::PortLogName(fPortNum, fPortName);
}

TLineWords TFormMain::Words() const
{
    return TLineWords(QLocale().decimalPoint().toStdString());
}

void TFormMain::Posted(TLineCommandId aId)
{
    fLineCommands.insert(aId);
    fLineAtRest = false;
    fLastPosted = aId;
}

void TFormMain::CancelLine()
{
    fEngine->CancelAll();
}

void TFormMain::LineCommandStarted(TLineCommandId aId, TLineCommandKind aKind)
{
    if (aKind == lckPollCycle && fRecorder.IsOpen())
        fCycleTime = CycleTimeText(QDateTime::currentDateTime());
    // Commands run in order: the one before has ended.
    fLineCommands.erase(fCurrentCommand);
    fCurrentCommand = aId;
    fLastStarted = std::max(fLastStarted, aId);
    // Commands dropped by a cancel never start.
    fLineCommands.erase(fLineCommands.begin(), fLineCommands.lower_bound(aId));
}

void TFormMain::LineCommandFailed(TLineCommandKind aKind, const QString& aMessage)
{
    // A range search swallows a driver's error and ends with what it found.
    if (aKind == lckSearch)
        return;
    if (aKind == lckPollCycle && fPollRoundOn && fPollSensor)
        PollRoundStep(*fPollSensor, true);
    else if (aKind == lckPollCycle)
        PollCycleEnded();
    if (!fNeedClose)
        fOptions.MessageBoxes->ErrorReport(this, aMessage.isEmpty() ? QStringLiteral("Неизвестная ошибка.") : aMessage);
}

void TFormMain::CommandEnded()
{
    fLineCommands.erase(fCurrentCommand);
}

void TFormMain::LineIdle()
{
    // A report's handler posted a command after the line had sent this:
    // the line is at it now (a cancel drops it, but only for the close).
    if (fLastPosted > fLastStarted && !fNeedClose)
        return;
    fLineAtRest = true;
    fLineCommands.clear();
    fCurrentCommand = 0;
    // A poll cycle that a cancel cut short reports nothing.
    if (fPollPending)
        PollCycleEnded();
    if (fNeedClose) {
        close();
        return;
    }
    // The commands wait no more. The current-address field is the
    // operator's to refresh (after an address change it keeps the address
    // the command was sent to).
    const QString shownAddress = ui->teAddressCurrent->text();
    UpdateControls();
    ui->teAddressCurrent->setText(shownAddress);
}

void TFormMain::acOpenPortExecute()
{
    const auto refresh = qScopeGuard([this] { UpdateControls(); });
    if (fPortOpen || LineBusy())
        return;
    PostOpenPort();
}

void TFormMain::PostOpenPort()
{
    // The delay stays in force even if the port then fails to open.
    const std::optional<std::int32_t> delay = ParseInt32(ui->cedDelayPauseRead->text());
    if (!delay) {
        Log(QStringLiteral("Ошибка указания времени выполнения команды (в миллисекудах)!"));
        return;
    }
    fEngine->SetDelayBeforeRead(*delay);
    const QString port = ui->cmbPort->currentText();
    if (port.isEmpty()) {
        Log(QStringLiteral("Не указан COM-порт!"));
        return;
    }
    const auto baudRate = static_cast<std::uint32_t>(StrToInt(ui->cmbBaudRate->currentText()));
    TPortOptions options;
    options.fFastExchange = ui->cbFastExchange->isChecked();
    options.fSysClassTtyDir = fOptions.SysClassTtyDir;
    Posted(kPortsByNumber
               ? fEngine->OpenPort(StrToInt(port.mid(kComPrefixLength)), baudRate, *delay, kOpenReadTimeoutMs, options)
               : fEngine->OpenPort(port.toStdString(), baudRate, *delay, kOpenReadTimeoutMs, options));
}

void TFormMain::PortOpenDone(const TPortOpenResult& aResult)
{
    if (aResult.fReopened) {
        // The line reopened a lost port by itself: no command of ours ends,
        // and polling goes on at the next tick.
        fPortOpen = true;
        fPortName = aResult.fPortName;
        fPortNum = aResult.fPortNum;
        LogLines(Words().PortOpenDone(aResult, PortLogName(), {}, false));
        UpdateControls();
        return;
    }
    CommandEnded();
    fPortOpen = aResult.fOpened;
    fPortName = aResult.fPortName;
    fPortNum = aResult.fPortNum;
    const TPortOpenFacts facts =
        aResult.fOpened ? TPortOpenFacts{} : LookIntoPortOpenError(aResult.fPortName, aResult.fError);
    // What a USB adapter's latency timer costs the fast exchange, once a run.
    const bool tellLatency = TLineWords::SlowLatencyTimer(aResult) && fLatencyTold.insert(aResult.fPortName).second;
    LogLines(Words().PortOpenDone(aResult, PortLogName(), facts, tellLatency));
    // Reopened after a speed change: does the sensor answer here?
    if (const std::optional<TReopenCheck> check = std::exchange(fReopenCheck, std::nullopt);
        check && aResult.fOpened) {
        fCheckBaudRate = aResult.fBaudRate;
        Posted(fEngine->SensorSetting(check->fSensor, sskCheck));
    }
    UpdateControls();
}

void TFormMain::acClosePortExecute()
{
    const auto refresh = qScopeGuard([this] { UpdateControls(); });
    if (!fPortOpen || fClosePending)
        return;
    // Served after the exchange under way (during a search: its probe).
    fClosePending = true;
    Posted(fEngine->ClosePort());
}

void TFormMain::PortClosed(const TPortCloseResult& aResult)
{
    CommandEnded();
    fClosePending = false;
    fPortOpen = false;
    LogLines(Words().PortClosed(aResult, PortLogName()));
    UpdateControls();
}

void TFormMain::PortLost(const TPortLostReport& aReport)
{
    // Controls as after a close; the command under way has ended early (a
    // search reports its end, a poll cycle nothing), and LineIdle follows.
    fPortOpen = false;
    LogLines(Words().PortLost(aReport, PortLogName()));
    UpdateControls();
}

void TFormMain::acExitExecute()
{
    close();  // the same road as the title bar's close box
}

void TFormMain::acSearchStartExecute()
{
    if (!fPortOpen || fSearching || LineBusy())
        return;
    const auto refresh = qScopeGuard([this] { UpdateControls(); });
    const std::int32_t from = StrToInt(ui->teAddressFrom->text());
    const std::int32_t till = StrToInt(ui->teAddressTill->text());
    if (from == 0 || till == 0) {
        fOptions.MessageBoxes->Warning(
            this, WrongAddressCaption(),
            QStringLiteral("Адрес 0 запрещён для указания диапазона поиска.\r"
                           "Если вы не знаете адреса и датчик в шлейфе один, воспользуйтесь кнопкой "
                           "\"Быстрый поиск датчика\""));
        return;
    }
    if (till < from || from < 0 || till > kMaxSensorAddress) {
        fOptions.MessageBoxes->Warning(this, WrongAddressCaption(),
                                       QStringLiteral("Неверно задан диапазон адресов для поиска датчиков!"));
        return;
    }
    const std::int32_t timeout = StrToInt(ui->teTimeout->text());
    if (timeout < kMinSearchTimeoutMs || timeout > kMaxSearchTimeoutMs) {
        Log(TimeoutOutOfRangeText());
        return;
    }
    // Entry 0 is "Авто" (-1); an empty box (-2) also asks every driver.
    const std::int32_t driverIndex = ui->cmbDriver->currentIndex() - 1;

    ui->pbSearch->setMaximum(till - from + 1);
    ui->pbSearch->setValue(0);
    ui->pbSearch->setVisible(true);
    ui->lbDevices->clear();
    fSensors.clear();
    // The timeout stays in force for every later exchange, polling included.
    fSearching = true;
    Posted(fEngine->StartSearch(driverIndex, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(till),
                                static_cast<std::uint32_t>(timeout)));
}

void TFormMain::acSearchStopExecute()
{
    if (!fSearching)
        return;
    ui->acSearchStop->setEnabled(false);
    fEngine->StopSearch();  // seen between two addresses
}

void TFormMain::acQuickSearchExecute()
{
    const std::int32_t timeout = StrToInt(ui->teTimeout->text());
    if (timeout < kMinSearchTimeoutMs || timeout > kMaxSearchTimeoutMs) {
        Log(TimeoutOutOfRangeText());
        return;
    }
    if (!fPortOpen || fSearching || LineBusy())
        return;
    // An empty driver box: no driver library was found, nobody to ask.
    if (ui->cmbDriver->currentIndex() < 0)
        return;
    ui->lbDevices->clear();
    fSensors.clear();
    UpdateControls();
    // Every sensor answers at address 0 with its own address: with one
    // sensor on the line, the first driver that gets an answer has found it.
    Posted(fEngine->QuickSearch(ui->cmbDriver->currentIndex() - 1, static_cast<std::uint32_t>(timeout)));
}

void TFormMain::QuickSearchTried(const TQuickSearchTry& aTry)
{
    LogLines(Words().QuickSearchTried(aTry));
}

void TFormMain::QuickSearchFinished(const TFoundSensors& aSensors)
{
    CommandEnded();
    fSensors = aSensors;
    RefreshDeviceList();
    if (ui->lbDevices->count() > 0)
        ui->lbDevices->setCurrentRow(0);
    UpdateControls();
    // Ready for the address change: the focus in the new-address field.
    if (ui->btnSetAddress->isEnabled())
        ui->btnSetAddress->setFocus();
    if (ui->teAddressNew->isEnabled())
        ui->teAddressNew->setFocus();
}

void TFormMain::acSetAddressExecute()
{
    const std::optional<TFoundSensor> sensor = SelectedSensor();
    if (!sensor || !fPortOpen || LineBusy())
        return;
    const std::uint8_t oldAddress = sensor->fAddress;
    ui->teAddressCurrent->setText(QString::number(oldAddress));
    const std::int32_t newAddress = StrToInt(ui->teAddressNew->text());
    if (newAddress < 0 || newAddress > kMaxSensorAddress) {
        fOptions.MessageBoxes->Warning(this, WrongAddressCaption(),
                                       QStringLiteral("Некорректно указан адрес датчика.\r"
                                                      "Адрес должен находиться в диапазоне от 0 до 255."));
        return;
    }
    if (newAddress == 0 &&
        fOptions.MessageBoxes->Question(this, WrongAddressCaption(),
                                        QStringLiteral("Датчик с адресом 0 будет работать некорреткно.\r"
                                                       "Вы действительно хотите присвоить датчику данный адрес?"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                                        QMessageBox::Warning) != QMessageBox::Yes)
        return;
    Posted(fEngine->SetAddress(*sensor, static_cast<std::uint8_t>(newAddress)));
    UpdateControls();  // the commands wait for the line
}

void TFormMain::AddressChangeDone(const TAddressChange& aChange)
{
    CommandEnded();
    LogLines(Words().AddressChangeDone(aChange));
    // The sensor answers at its new address from now on, saved or not.
    TFoundSensor after = aChange.fSensor;
    if (aChange.fChanged == crOK)
        after.fAddress = aChange.fNewAddress;

    // The entry follows its sensor and stays selected. The current-address
    // field keeps the address the command was sent to until the operator
    // next touches the controls (a click on the entry shows the new one).
    fSensors = aChange.fSensors;
    {
        const QSignalBlocker quiet(ui->lbDevices);
        RefreshDeviceList();
        SelectEntryOf(after);
    }
    const QString sentTo = ui->teAddressCurrent->text();
    UpdateControls();
    ui->teAddressCurrent->setText(sentTo);
}

void TFormMain::acClearLogExecute()
{
    ui->mmLog->clear();
    fLogDropped = 0;
}

void TFormMain::btnLogSaveClick()
{
    SaveTextFile(line_messages::kLogSaveCaption, line_messages::kLogSaveFilter, ui->mmLog->toPlainText().toUtf8(),
                 line_messages::kLogSaved);
}

void TFormMain::btnSaveSensorListClick()
{
    const TRecordWriter writer(ofCsv, {{"address"}, {"type"}});
    std::string text = writer.Header();
    for (const TFoundSensor& sensor : fSensors)
        text += writer.Row({std::int64_t(sensor.fAddress), sensor.fDeviceName});
    SaveTextFile(line_messages::kSensorListCaption, line_messages::kRecordFilter, QByteArray::fromStdString(text),
                 line_messages::kSensorListSaved);
}

void TFormMain::SaveTextFile(const char* aCaption, const char* aFilter, const QByteArray& aText,
                             const char* aSavedLine)
{
    const QString name =
        fOptions.MessageBoxes->SaveFileName(this, QString::fromUtf8(aCaption), QString::fromUtf8(aFilter), false);
    if (name.isEmpty())
        return;
    QFile file(name);
    // Opened as given, without a buffer of Qt's: a write that does not reach
    // the file (a full disk) fails at once, not unseen at the close.
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
                 file.write(aText) == aText.size();
    file.close();
    saved = saved && file.error() == QFileDevice::NoError;
    if (saved)
        Log(QString::fromUtf8(aSavedLine), {name});
    else
        Log(QString::fromUtf8(line_messages::kFileSaveFailed), {name, file.errorString()});
}

void TFormMain::lbDevicesClick()
{
    UpdateControls();
}

void TFormMain::teAddressFromChange()
{
    UpdateControls();
}

void TFormMain::teAddressTillChange()
{
    UpdateControls();
}

void TFormMain::teAddressNewChange()
{
    UpdateControls();
}

void TFormMain::cbRequestClick()
{
    // One polling mode at a time.
    if (ui->cbRequest->isChecked())
        ui->cbRequestAll->setChecked(false);
    UpdateControls();
}

void TFormMain::cbRecordClick()
{
    if (!ui->cbRecord->isChecked()) {
        StopRecording();
        return;
    }
    const QString file = fOptions.MessageBoxes->SaveFileName(this, QString::fromUtf8(line_messages::kRecordCaption),
                                                             QString::fromUtf8(line_messages::kRecordFilter), true);
    ui->cbRecord->setChecked(false);
    if (file.isEmpty())
        return;
    if (!fRecorder.Open(file.toStdString())) {
        if (fRecorder.Failure() == rfOtherHeader) {
            std::string header = TRecordWriter(ofCsv, ReadingColumns()).Header();
            header.pop_back();
            Log(QString::fromUtf8(line_messages::kRecordOtherTable), {file, QString::fromStdString(header)});
        } else {
            Log(QString::fromUtf8(line_messages::kRecordOpenFailed),
                {file, QString::fromLocal8Bit(fRecorder.ErrorText().c_str())});
        }
        return;
    }
    ui->cbRecord->setChecked(true);
    ui->cbRecord->setToolTip(file);
    Log(QString::fromUtf8(line_messages::kRecordStarted), {file});
}

void TFormMain::StopRecording()
{
    ui->cbRecord->setChecked(false);
    ui->cbRecord->setToolTip(QString());
    if (!fRecorder.IsOpen())
        return;
    const QString file = QString::fromStdString(fRecorder.Path());
    fRecorder.Close();
    Log(QString::fromUtf8(line_messages::kRecordStopped), {file});
}

void TFormMain::RecordReading(const TPollReading& aReading)
{
    if (!fRecorder.IsOpen())
        return;
    // Switched on while the cycle ran: its end is the time known.
    if (fCycleTime.empty())
        fCycleTime = CycleTimeText(QDateTime::currentDateTime());
    // The units of the cycle, as the fields show them.
    const bool written = fRecorder.Write(fCycleTime, aReading, fPollInSeconds);
    fCycleTime.clear();
    if (written)
        return;
    const QString file = QString::fromStdString(fRecorder.Path());
    const QString reason = QString::fromLocal8Bit(fRecorder.ErrorText().c_str());
    fRecorder.Close();
    StopRecording();
    Log(QString::fromUtf8(line_messages::kRecordWriteFailed), {file, reason});
}

void TFormMain::cbRequestAllClick()
{
    if (ui->cbRequestAll->isChecked())
        ui->cbRequest->setChecked(false);
    UpdateControls();
}

void TFormMain::tePollIntervalChange()
{
    // A text that is no number leaves the default pause.
    const int interval = std::clamp(ParseInt32(ui->tePollInterval->text()).value_or(kPollIntervalMs), 0,
                                    kMaxPollIntervalMs);
    // An active timer starts its new interval afresh: a cycle under way
    // keeps the timer stopped, and the next pause is the new one.
    if (interval != tmGetData->interval())
        tmGetData->setInterval(interval);
}

void TFormMain::tmGetDataTimer()
{
    // The timer stays off until the poll has ended, so cycles never overlap.
    tmGetData->stop();
    QMetaObject::invokeMethod(
        this, [this] { RunCommand([this] { PollSelectedSensor(); }); }, Qt::QueuedConnection);
}

void TFormMain::PollSelectedSensor()
{
    if (fClosed)
        return;
    // The next cycle starts the poll interval after this one has ended,
    // however it ends: here when none is asked for, else when the line
    // reports its end. With no interval the timer would run hot while
    // nothing is polled: it looks again a little later instead.
    auto rearm = qScopeGuard([this] {
        if (tmGetData->interval() > 0)
            tmGetData->start();
        else
            QTimer::singleShot(kIdlePollLookMs, tmGetData, [this] {
                if (!fClosed && !fPollPending)
                    tmGetData->start();
            });
    });
    if (ui->cbRequestAll->isChecked()) {
        if (!fPortOpen || fSensors.empty())
            return;
        fPollInSeconds = ui->rgUnitsSeconds->isChecked();
        fPollRound.assign(fSensors.begin(), fSensors.end());
        fPollRoundOn = true;
        fPollPending = true;
        rearm.dismiss();
        PostNextOfRound();
        return;
    }
    const std::optional<TFoundSensor> sensor = SelectedSensor();
    if (!ui->cbRequest->isChecked() || !fPortOpen || !sensor)
        return;
    // The units chosen now are those of this cycle.
    fPollInSeconds = ui->rgUnitsSeconds->isChecked();
    fPollPending = true;
    fLineAtRest = false;
    fLastPosted = fEngine->PollCycle(*sensor);
    rearm.dismiss();
}

void TFormMain::PostNextOfRound()
{
    if (!fClosed && fPortOpen && !fClosePending && ui->cbRequestAll->isChecked() && !fPollRound.empty()) {
        fPollSensor = fPollRound.front();
        fPollRound.pop_front();
        fLineAtRest = false;
        fLastPosted = fEngine->PollCycle(*fPollSensor);
        return;
    }
    // The round is over (or polling every sensor was switched off).
    PollCycleEnded();
}

void TFormMain::PollRoundStep(const TFoundSensor& aSensor, bool aFailed)
{
    if (aFailed)
        ++fSensorRows[{aSensor.fDevice, aSensor.fAddress}].fFailures;
    RefreshSensorTable();
    PostNextOfRound();
}

void TFormMain::RefreshSensorTable()
{
    ui->sgSensors->setRowCount(static_cast<int>(fSensors.size()));
    for (std::size_t index = 0; index < fSensors.size(); ++index) {
        const TFoundSensor& sensor = fSensors[index];
        const auto found = fSensorRows.find({sensor.fDevice, sensor.fAddress});
        const TSensorRow row = found != fSensorRows.end() ? found->second : TSensorRow{};
        const QString cells[] = {QString::number(sensor.fAddress),
                                 QString::fromStdString(sensor.fDeviceName),
                                 row.fAngleX,
                                 row.fAngleY,
                                 row.fTemp1,
                                 row.fTemp2,
                                 row.fTime,
                                 QString::number(row.fFailures)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            QTableWidgetItem* cell = ui->sgSensors->item(static_cast<int>(index), column);
            if (cell == nullptr) {
                cell = new QTableWidgetItem;
                ui->sgSensors->setItem(static_cast<int>(index), column, cell);
            }
            cell->setText(cells[column]);
        }
        // The type's column is narrower than a device name.
        ui->sgSensors->item(static_cast<int>(index), tcType)->setToolTip(cells[tcType]);
    }
}

void TFormMain::PollCycleEnded()
{
    fPollRound.clear();
    fPollSensor.reset();
    fPollRoundOn = false;
    fPollPending = false;
    if (!fClosed)
        tmGetData->start();
}

void TFormMain::PollCycleDone(const TPollReading& aReading)
{
    if (fChart)
        fChart->AddReading(aReading);
    RecordReading(aReading);
    if (!fPollRoundOn) {
        const auto rearm = qScopeGuard([this] { PollCycleEnded(); });
        ShowReading(aReading, true);
        return;
    }
    // Every sensor in turn: the fields show the selected one's readings.
    ShowReading(aReading, SelectedSensor() == aReading.fSensor);
    const TReadingTexts texts = Words().ReadingTexts(aReading, fPollInSeconds);
    TSensorRow& row = fSensorRows[{aReading.fSensor.fDevice, aReading.fSensor.fAddress}];
    bool failed = false;
    bool read = false;
    const auto take = [&](TCommandResult aResult, QString& aCell, const std::string& aText) {
        if (aResult == crOK) {
            aCell = QString::fromStdString(aText);
            read = true;
        } else {
            failed = true;
        }
    };
    take(aReading.fResultX, row.fAngleX, texts.fAngleX);
    take(aReading.fResultY, row.fAngleY, texts.fAngleY);
    take(aReading.fResultT.value_or(crInternalError), row.fTemp1, texts.fTemp1);
    if (aReading.fResultT == crOK)
        row.fTemp2 = QString::fromStdString(texts.fTemp2);
    if (read)
        row.fTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    PollRoundStep(aReading.fSensor, failed);
}

void TFormMain::ShowReading(const TPollReading& aReading, bool aShowFields)
{
    const TLineWords words = Words();
    LogLines(words.PollCycleDone(aReading, fPollInSeconds));
    if (!aShowFields)
        return;
    // A field keeps its last reading when this one failed.
    const TReadingTexts texts = words.ReadingTexts(aReading, fPollInSeconds);
    const std::pair<QLineEdit*, const std::string*> fields[] = {{ui->teAngleX, &texts.fAngleX},
                                                                {ui->teAngleY, &texts.fAngleY},
                                                                {ui->teTemp1, &texts.fTemp1},
                                                                {ui->teTemp2, &texts.fTemp2}};
    for (const auto& [field, text] : fields)
        if (!text->empty())
            field->setText(QString::fromStdString(*text));
}

std::vector<QWidget*> TFormMain::SettingControls() const
{
    return {ui->cmbZeroMode,  ui->btnSetZeroMode, ui->cmbSensorBaudRate, ui->btnSetSensorBaudRate,
            ui->seFilter,     ui->btnSetFilter,   ui->btnSaveSettings,   ui->btnFactorySettings};
}

bool TFormMain::Lacks(const TFoundSensor& aSensor, TSensorSettingKind aKind) const
{
    const auto found = fLacking.find(aSensor.fDevice);
    return found != fLacking.end() && found->second.count(OperationOf(aKind)) > 0;
}

void TFormMain::btnChartClick()
{
    if (!fChart) {
        fChart = new TFormChart(this);
        fChart->SetInSeconds(ui->rgUnitsSeconds->isChecked());
        // The chart's units follow the box at once, not with the next
        // reading.
        connect(ui->rgUnitsSeconds, &QRadioButton::toggled, fChart, &TFormChart::SetInSeconds);
    }
    fChart->show();
    fChart->raise();
    fChart->activateWindow();
}

void TFormMain::gbSensorSettingsToggle()
{
    UpdateControls();
    ReadZeroModeOfSelected();
}

void TFormMain::ReadZeroModeOfSelected()
{
    if (!ui->gbSensorSettings->isChecked())
        return;
    const std::optional<TFoundSensor> sensor = SelectedSensor();
    const bool polling = ui->cbRequest->isChecked() || ui->cbRequestAll->isChecked();
    if (!sensor || !fPortOpen || fSearching || fClosePending || polling || Lacks(*sensor, sskGetZeroMode))
        return;
    Posted(fEngine->SensorSetting(*sensor, sskGetZeroMode));
    const QString shownAddress = ui->teAddressCurrent->text();
    UpdateControls();
    ui->teAddressCurrent->setText(shownAddress);
}

void TFormMain::PostSensorSetting(TSensorSettingKind aKind, std::uint32_t aValue)
{
    const std::optional<TFoundSensor> sensor = SelectedSensor();
    const bool polling = ui->cbRequest->isChecked() || ui->cbRequestAll->isChecked();
    if (!sensor || !fPortOpen || fSearching || LineBusy() || polling || !ui->gbSensorSettings->isChecked())
        return;
    Posted(fEngine->SensorSetting(*sensor, aKind, aValue));
    UpdateControls();  // the commands wait for the line
}

void TFormMain::btnSetZeroModeClick()
{
    PostSensorSetting(sskSetZeroMode, ui->cmbZeroMode->currentIndex() == 1 ? szmRelative : szmAbsolute);
}

void TFormMain::btnSetSensorBaudRateClick()
{
    PostSensorSetting(sskSetBaudRate, static_cast<std::uint32_t>(StrToInt(ui->cmbSensorBaudRate->currentText())));
}

void TFormMain::btnSetFilterClick()
{
    PostSensorSetting(sskSetFilter, static_cast<std::uint32_t>(ui->seFilter->value()));
}

void TFormMain::btnSaveSettingsClick()
{
    PostSensorSetting(sskSave);
}

void TFormMain::btnFactorySettingsClick()
{
    const std::optional<TFoundSensor> sensor = SelectedSensor();
    if (!sensor || !ui->btnFactorySettings->isEnabled())
        return;
    if (fOptions.MessageBoxes->Question(
            this, QStringLiteral("Заводские настройки"),
            QStringLiteral("Вернуть датчику #%1 [%2] заводские настройки?\r"
                           "Его адрес и скорость могут измениться, и датчик придётся искать заново.")
                .arg(sensor->fAddress)
                .arg(QString::fromStdString(sensor->fDeviceName)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Question) != QMessageBox::Yes)
        return;
    PostSensorSetting(sskFactoryReset);
}

void TFormMain::SensorSettingDone(const TSensorSetting& aSetting)
{
    CommandEnded();
    const auto refresh = qScopeGuard([this] {
        const QString shownAddress = ui->teAddressCurrent->text();
        UpdateControls();
        ui->teAddressCurrent->setText(shownAddress);
    });
    const std::uint8_t address = aSetting.fSensor.fAddress;
    const QString name = QString::fromStdString(aSetting.fSensor.fDeviceName);
    const TCommandResult result = aSetting.fResult;
    const TSensorSettingKind operation = OperationOf(aSetting.fKind);

    // Not the family's: its controls are off while such a sensor is
    // selected; the log says so once.
    if (result == crNotImplemented && aSetting.fKind != sskCheck) {
        if (fLacking[aSetting.fSensor.fDevice].insert(operation).second)
            LogLines(Words().OperationLacking(aSetting));
        return;
    }

    // The check names the speed the port was reopened at.
    LogLines(Words().SensorSettingDone(aSetting, slkListKept, fCheckBaudRate));
    if (result != crOK)
        return;
    switch (aSetting.fKind) {
    case sskGetZeroMode:
        ui->cmbZeroMode->setCurrentIndex(aSetting.fZeroMode == szmRelative ? 1 : 0);
        break;
    case sskSetZeroMode:
        // The sensor tells which mode it is in now.
        Posted(fEngine->SensorSetting(aSetting.fSensor, sskGetZeroMode));
        break;
    case sskSetBaudRate:
        // The sensor answers only at its new speed from now on.
        if (fPortOpen && !fClosePending &&
            fOptions.MessageBoxes->Question(
                this, QStringLiteral("Скорость датчика"),
                QStringLiteral("Датчик #%1 [%2] теперь отвечает только на скорости %3 бод.\r"
                               "Переоткрыть порт на этой скорости и проверить, отвечает ли датчик?")
                    .arg(address)
                    .arg(name)
                    .arg(aSetting.fValue),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Question) == QMessageBox::Yes) {
            const int speed = ui->cmbBaudRate->findText(QString::number(aSetting.fValue));
            if (speed >= 0)
                ui->cmbBaudRate->setCurrentIndex(speed);
            fClosePending = true;
            Posted(fEngine->ClosePort());
            fReopenCheck = TReopenCheck{aSetting.fSensor, aSetting.fValue};
            PostOpenPort();
        }
        break;
    case sskFactoryReset:
        // Where it answers now is unknown: it leaves the list until a search
        // finds it again.
        fSensors.erase(std::remove(fSensors.begin(), fSensors.end(), aSetting.fSensor), fSensors.end());
        RefreshDeviceList();
        break;
    case sskSetFilter:
    case sskSave:
    case sskCheck:
        break;
    }
}
