#include "form_main.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>

#include <utility>

#include "edge_anchor.h"
#include "port_names.h"
#include "settings.h"
#include "ui_FormMain.h"

// The icons live in a static library: nothing refers to their data, so they
// are registered by hand.
static void InitIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

// Hints stay on screen this long.
constexpr int kHintHidePauseMs = 60000;
// Read timeout of a freshly opened port; the searches set their own.
constexpr std::int32_t kOpenReadTimeoutMs = 1000;
constexpr int kPollIntervalMs = 1000;
// Stand-in fonts are taken smaller in these steps, down to this size.
constexpr qreal kFontStepPoints = 0.5;
constexpr qreal kMinFontPoints = 6.5;
constexpr int kCaptionSlackPx = 4;
// Room beside the longest port name in the opened list (frame, scroll bar).
constexpr int kPortListSlackPx = 24;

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

}  // namespace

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
    ui->cmbPort->setEditable(!kPortsByNumber);
    ui->cmbPort->setInsertPolicy(QComboBox::NoInsert);

    // Digits only. The delay takes at most four when typed, but a stored
    // value is shown as it is.
    AcceptDigitsOnly(ui->cedDelayPauseRead, QStringLiteral("[0-9]{0,4}"));
    AcceptDigitsOnly(ui->teTimeout, QStringLiteral("[0-9]*"));
    AcceptDigitsOnly(ui->teAddressNew, QStringLiteral("[0-9]*"));

    ShowAsReadingField(ui->teAddressCurrent, kNavy);
    ShowAsReadingField(ui->teAngleX, kBlue);
    ShowAsReadingField(ui->teAngleY, kBlue);
    ShowAsReadingField(ui->teTemp1, kMaroon);
    ShowAsReadingField(ui->teTemp2, kMaroon);
    SetTextColour(ui->teAddressNew, kGreen);

    // Section captions cover their line only as far as their text goes.
    for (QLabel* caption : {ui->lblSearch, ui->lblAddress, ui->lblReadings})
        caption->adjustSize();

    const std::pair<TActionButton*, QAction*> buttons[] = {
        {ui->btnOpenPort, ui->acOpenPort},       {ui->btnClosePort, ui->acClosePort},
        {ui->Button1, ui->acExit},               {ui->btnSearchStart, ui->acSearchStart},
        {ui->btnSearchStop, ui->acSearchStop},   {ui->btnQuickSearch, ui->acQuickSearch},
        {ui->btnSetAddress, ui->acSetAddress},   {ui->btnLogClear, ui->acClearLog},
    };
    for (const auto& [button, action] : buttons)
        button->setAction(action);

    // The panels take their design sizes first, so that the anchors measure
    // their distances from them.
    layout()->activate();
    const Qt::Edges allEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    TEdgeAnchor::Attach(ui->Button1, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->lbDevices, allEdges);
    TEdgeAnchor::Attach(ui->cpnMainControls, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    TEdgeAnchor::Attach(ui->btnLogClear, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->mmLog, allEdges);

    tmGetData = new QTimer(this);
    tmGetData->setObjectName(QStringLiteral("tmGetData"));
    tmGetData->setInterval(kPollIntervalMs);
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
    connect(ui->teAddressFrom, &QLineEdit::textChanged, this, &TFormMain::teAddressFromChange);
    connect(ui->teAddressTill, &QLineEdit::textChanged, this, &TFormMain::teAddressTillChange);
    connect(ui->teAddressNew, &QLineEdit::textChanged, this, &TFormMain::teAddressNewChange);
    connect(ui->cbRequest, &QCheckBox::toggled, this, &TFormMain::cbRequestClick);
    connect(tmGetData, &QTimer::timeout, this, &TFormMain::tmGetDataTimer);
    // The box is narrower than a device path: the hint shows it whole.
    connect(ui->cmbPort, &QComboBox::currentTextChanged, ui->cmbPort, &QWidget::setToolTip);
}

void TFormMain::FormCreate()
{
    // The window may grow, never shrink below the size it was drawn at.
    setMinimumSize(size());
    for (QWidget* child : findChildren<QWidget*>())
        child->setToolTipDuration(kHintHidePauseMs);

    fTransport = std::make_unique<TComPortDeviceTransport>();
    fDrivers = std::make_unique<TInclinometerDrivers>();
    fDevices = std::make_unique<TInclinometerItems>();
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

    std::vector<std::string> ports;
    if (fOptions.ListPorts)
        ports = fOptions.ListPorts();
    else
        fTransport->GetComPortList(ports);
    for (const std::string& port : ports)
        ui->cmbPort->addItem(QString::fromStdString(port));

    LoadSettings();
    if (!fOptions.InitialPort.isEmpty()) {
        int index = ui->cmbPort->findText(fOptions.InitialPort);
        if (index < 0) {
            ui->cmbPort->addItem(fOptions.InitialPort);
            index = ui->cmbPort->count() - 1;
        }
        ui->cmbPort->setCurrentIndex(index);
    }
    // Device paths are longer than the box: the list opens as wide as they are.
    ui->cmbPort->view()->setMinimumWidth(ui->cmbPort->view()->sizeHintForColumn(0) + kPortListSlackPx);
    LoadDrivers();
}

bool TFormMain::FormCloseQuery()
{
    if (fSearchThread == nullptr)
        return true;
    // The worker stops after the probe under way; SearchFinishNotify then
    // closes the window.
    fNeedClose = true;
    fSearchThread->Terminate();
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
    tmGetData->stop();
    SaveSettings();
}

void TFormMain::FormDestroy()
{
    // Nothing of the window reacts any more while it is taken apart.
    tmGetData->stop();
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // The entries point at the found sensors, which point at the drivers'
    // device objects, which hold the transport: free in that order.
    ui->lbDevices->clear();
    fDevices.reset();
    fDrivers.reset();
    fTransport.reset();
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

    ui->teTimeout->setText(QString::number(stored.ComPortTimeout.value_or(kDefaultComPortTimeoutMs)));
    ui->cedDelayPauseRead->setText(QString::number(stored.DelayPauseRead.value_or(kDefaultDelayPauseReadMs)));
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
    WriteSettings(*OpenSettings(), values);
}

void TFormMain::LoadDrivers()
{
    ui->cmbDriver->clear();
    fDrivers->Clear();
    DiscoverDrivers(*fDrivers, fOptions.DriverFolder, fTransport.get(), [this](TInclinometerDriver& aDriver) {
        Log(QStringLiteral("Добавлен совместимый драйвер датчика \"%s\""), {aDriver.DriverObject()->DeviceName()});
    });
    // A folder without a single library leaves the box empty; libraries that
    // all refused still offer "Авто".
    if (fDrivers->Count() == 0 && FindDriverFiles(fOptions.DriverFolder).empty())
        return;
    ui->cmbDriver->addItem(QStringLiteral("Авто"));
    for (TInclinometerDriver* driver = fDrivers->GetFirst(); driver != nullptr; driver = driver->GetNext()) {
        ui->cmbDriver->addItem(QString::fromStdString(driver->DriverObject()->DeviceName()),
                               QVariant::fromValue(static_cast<void*>(driver->DriverObject())));
    }
    ui->cmbDriver->setCurrentIndex(0);
}

void TFormMain::Log(const QString& aText)
{
    // Every line ends with a line break, as in a memo: the caret then rests
    // on the empty line after the newest one, and an empty text is a line.
    QTextCursor cursor(ui->mmLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(aText + u'\n');
    ui->mmLog->setTextCursor(cursor);
    ui->mmLog->ensureCursorVisible();
}

void TFormMain::Log(const QString& aFormat, std::initializer_list<TLogArg> aArgs)
{
    Log(FormatLogText(aFormat, aArgs));
}

TInclinometerItem* TFormMain::SelectedItem() const
{
    const QList<QListWidgetItem*> selected = ui->lbDevices->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return static_cast<TInclinometerItem*>(selected.first()->data(Qt::UserRole).value<void*>());
}

void TFormMain::UpdateControls()
{
    const bool portOpen = fTransport->PortOpened();
    const bool searching = fSearchThread != nullptr;
    const bool polling = ui->cbRequest->isChecked();
    const auto number = [](const QLineEdit* aEdit) { return ParseInt32(aEdit->text()).has_value(); };
    const TInclinometerItem* selected = SelectedItem();
    const bool sensorCommands = portOpen && !searching && !polling;

    for (QWidget* portSetting : {static_cast<QWidget*>(ui->cmbPort), static_cast<QWidget*>(ui->cmbBaudRate),
                                 static_cast<QWidget*>(ui->cedDelayPauseRead)})
        portSetting->setEnabled(!portOpen);
    ui->acOpenPort->setEnabled(!portOpen);
    ui->acClosePort->setEnabled(portOpen);
    ui->cmbDriver->setEnabled(!searching);
    ui->acSearchStart->setEnabled(sensorCommands && number(ui->teAddressFrom) && number(ui->teAddressTill) &&
                                  number(ui->teTimeout));
    ui->acSearchStop->setEnabled(portOpen && searching);
    ui->acQuickSearch->setEnabled(sensorCommands && number(ui->teTimeout));
    ui->acSetAddress->setEnabled(sensorCommands && selected != nullptr && number(ui->teAddressNew));
    for (QWidget* sensorControl : {static_cast<QWidget*>(ui->teAddressFrom), static_cast<QWidget*>(ui->teAddressTill),
                                   static_cast<QWidget*>(ui->teTimeout), static_cast<QWidget*>(ui->teAddressNew),
                                   static_cast<QWidget*>(ui->lbDevices), static_cast<QWidget*>(ui->cbRequest)})
        sensorControl->setEnabled(portOpen && !searching);

    ui->teAddressCurrent->setText(selected != nullptr ? QString::number(selected->Address()) : QString());
}

void TFormMain::RefreshDeviceList()
{
    ui->lbDevices->clear();
    for (TInclinometerItem* item = fDevices->GetFirst(); item != nullptr; item = item->GetNext()) {
        auto* entry = new QListWidgetItem(QStringLiteral("#") + QString::number(item->Address()) +
                                              QStringLiteral(" - ") +
                                              QString::fromStdString(item->DriverObject()->DeviceName()),
                                          ui->lbDevices);
        entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
    }
}

void TFormMain::SearchFinishNotify()
{
    fSearchThread = nullptr;
    if (fNeedClose) {
        close();
        return;
    }
    fOptions.MessageBoxes->Information(this, QStringLiteral("Поиск датчиков"),
                                       QStringLiteral("Поиск датчиков по указанному диапазону адресов завершён."));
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

QString TFormMain::PortLogName() const
{
    if (kPortsByNumber)
        return QStringLiteral("COM%1").arg(fTransport->PortNum());
    return QString::fromStdString(fTransport->PortName());
}

void TFormMain::acOpenPortExecute()
{
    const auto refresh = qScopeGuard([this] { UpdateControls(); });
    if (fTransport->PortOpened())
        return;
    // The delay stays in force even if the port then fails to open.
    const std::optional<std::int32_t> delay = ParseInt32(ui->cedDelayPauseRead->text());
    if (!delay) {
        Log(QStringLiteral("Ошибка указания времени выполнения команды (в миллисекудах)!"));
        return;
    }
    fTransport->SetDelayBeforeRead(*delay);
    const QString port = ui->cmbPort->currentText();
    if (port.isEmpty()) {
        Log(QStringLiteral("Не указан COM-порт!"));
        return;
    }
    const auto baudRate = static_cast<std::uint32_t>(StrToInt(ui->cmbBaudRate->currentText()));
    const bool opened = kPortsByNumber
                            ? fTransport->OpenPort(StrToInt(port.mid(kComPrefixLength)), baudRate, kOpenReadTimeoutMs)
                            : fTransport->OpenPort(port.toStdString(), baudRate, kOpenReadTimeoutMs);
    if (opened)
        Log(QStringLiteral("Порт %s успешно открыть на скорости %d бод."), {PortLogName(), baudRate});
    else
        Log(QStringLiteral("Ошибка открытия порта %s!"), {PortLogName()});
}

void TFormMain::acClosePortExecute()
{
    const auto refresh = qScopeGuard([this] { UpdateControls(); });
    if (!fTransport->PortOpened())
        return;
    fTransport->ClosePort();
    Log(QStringLiteral("Порт %s успешно закрыт."), {PortLogName()});
}

void TFormMain::acExitExecute()
{
    close();  // the same road as the title bar's close box
}

void TFormMain::acSearchStartExecute()
{
    // The address-range search worker comes with the search commands.
}

void TFormMain::acSearchStopExecute()
{
    if (fSearchThread == nullptr)
        return;
    ui->acSearchStop->setEnabled(false);
    fSearchThread->Terminate();  // seen between two addresses
}

void TFormMain::acQuickSearchExecute()
{
    // Quick search comes with the search commands.
}

void TFormMain::acSetAddressExecute()
{
    // The address change comes with the search commands.
}

void TFormMain::acClearLogExecute()
{
    ui->mmLog->clear();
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
    UpdateControls();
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
    // The next cycle starts a second after this one has ended, however it ends.
    const auto rearm = qScopeGuard([this] { tmGetData->start(); });
    if (!ui->cbRequest->isChecked() || !fTransport->PortOpened() || SelectedItem() == nullptr)
        return;
    // Reading and showing the selected sensor comes with polling.
}
