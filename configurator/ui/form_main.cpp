#include "form_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "edge_anchor.h"
#include "port_line_edit.h"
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
// The pause between two readings of one poll cycle.
constexpr std::chrono::milliseconds kPollPause{50};
constexpr double kSecondsOfArcPerDegree = 3600.0;
// The read timeouts that the searches accept.
constexpr std::int32_t kMinSearchTimeoutMs = 5;
constexpr std::int32_t kMaxSearchTimeoutMs = 30000;
constexpr std::int32_t kMaxSensorAddress = 255;
// While the window is taken apart, how long to wait for the worker between
// two rounds of its calls onto this thread.
constexpr unsigned long kWorkerWaitSliceMs = 10;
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

// The message of a device operation's result. A driver may hand back any
// byte; what is none of the eight results is the driver's internal error.
QString ResultText(TCommandResult aResult)
{
    return QString::fromUtf8(CommandResultText[IsKnownCommandResult(aResult) ? aResult : crInternalError]);
}

QString DeviceName(const TCustomInclinometerDevice* aDevice)
{
    return QString::fromStdString(aDevice->DeviceName());
}

// The caption of every box about an address.
QString WrongAddressCaption()
{
    return QStringLiteral("Неверный адрес");
}

QString TimeoutOutOfRangeText()
{
    return QStringLiteral("Таймаут должен быть в пределах от 5мс до 30000мс.");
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
    if (!kPortsByNumber)
        ui->cmbPort->setLineEdit(new TPortLineEdit(ui->cmbPort));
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
    connect(tmGetData, &QTimer::timeout, this, &TFormMain::tmGetDataTimer);
    connect(qApp, &QApplication::focusChanged, this, &TFormMain::FocusChanged);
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
    // The worker uses the found sensors, the drivers and the transport.
    fDestroying = true;
    DisposeSearchWorker();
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
    // A library that fails while it is tried ends the loading with an error
    // report, but the drivers loaded before it are in use by the searches:
    // the box offers them all the same.
    const auto offerLoaded = qScopeGuard([this] {
        // A folder without a single library leaves the box empty; libraries
        // that all refused still offer "Авто".
        if (fDrivers->Count() == 0 && FindDriverFiles(fOptions.DriverFolder).empty())
            return;
        ui->cmbDriver->addItem(QStringLiteral("Авто"));
        for (TInclinometerDriver* driver = fDrivers->GetFirst(); driver != nullptr; driver = driver->GetNext()) {
            ui->cmbDriver->addItem(QString::fromStdString(driver->DriverObject()->DeviceName()),
                                   QVariant::fromValue(static_cast<void*>(driver->DriverObject())));
        }
        ui->cmbDriver->setCurrentIndex(0);
    });
    DiscoverDrivers(*fDrivers, fOptions.DriverFolder, fTransport.get(), [this](TInclinometerDriver& aDriver) {
        Log(QStringLiteral("Добавлен совместимый драйвер датчика \"%s\""), {aDriver.DriverObject()->DeviceName()});
    });
}

void TFormMain::Log(const QString& aText)
{
    // Every line ends with a line break, as in a memo: the caret then rests
    // on the empty line after the newest one, and an empty text is a line.
    QTextCursor cursor(ui->mmLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(aText + u'\n');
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
    fFocusToPlace = false;
    // The operator moved it meanwhile: it stays.
    if (QApplication::focusWidget() != fFocusHandedTo)
        return;
    const bool portOpen = fTransport->PortOpened();
    const bool searching = fSearchThread != nullptr;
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
            const QScopedValueRollback moving(fMovingFocus, true);
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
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

void TFormMain::SelectEntryOf(const TInclinometerItem* aItem)
{
    for (int row = 0; row < ui->lbDevices->count(); ++row) {
        QListWidgetItem* entry = ui->lbDevices->item(row);
        if (entry->data(Qt::UserRole).value<void*>() == aItem) {
            ui->lbDevices->setCurrentItem(entry);
            return;
        }
    }
}

void TFormMain::StepProgress()
{
    ui->pbSearch->setValue(std::min(ui->pbSearch->value() + 1, ui->pbSearch->maximum()));
}

void TFormMain::LogFound(const TInclinometerItem& aItem)
{
    Log(QStringLiteral("Найден датчик с адресом %d. Тип: %s"), {aItem.Address(), DeviceName(aItem.DriverObject())});
}

void TFormMain::DisposeSearchWorker()
{
    if (fSearchWorker.isNull())
        return;
    if (fSearchThread != nullptr)
        fSearchThread->Terminate();
    // Until it has made its last call onto this thread the worker may be
    // waiting for one: run them here, or neither side would move.
    while (!fSearchWorker->wait(kWorkerWaitSliceMs))
        QCoreApplication::sendPostedEvents(fSearchWorker, QEvent::MetaCall);
    delete fSearchWorker.data();
}

void TFormMain::SearchFinishNotify()
{
    fSearchThread = nullptr;
    if (fDestroying)
        return;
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
    if (!fTransport->PortOpened())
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
    // It stays in force for every later exchange, polling included.
    fTransport->SetReadTimeout(static_cast<std::uint32_t>(timeout));
    // Entry 0 is "Авто" (-1); an empty box (-2) also asks every driver.
    const std::int32_t driverIndex = ui->cmbDriver->currentIndex() - 1;

    // The previous worker, past its end, may not have deleted itself yet.
    DisposeSearchWorker();
    ui->pbSearch->setMaximum(till - from + 1);
    ui->pbSearch->setValue(0);
    ui->pbSearch->setVisible(true);
    ui->lbDevices->clear();
    fDevices->Clear();

    fSearchThread = new TDevicesSearchThread(*fDrivers, *fDevices, driverIndex, static_cast<std::uint8_t>(from),
                                             static_cast<std::uint8_t>(till), *this);
    fSearchWorker = fSearchThread;
    fSearchThread->start();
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
    const std::int32_t timeout = StrToInt(ui->teTimeout->text());
    if (timeout < kMinSearchTimeoutMs || timeout > kMaxSearchTimeoutMs) {
        Log(TimeoutOutOfRangeText());
        return;
    }
    fTransport->SetReadTimeout(static_cast<std::uint32_t>(timeout));
    if (ui->cmbDriver->currentIndex() < 0)
        return;
    ui->lbDevices->clear();
    fDevices->Clear();

    // Every sensor answers at address 0 with its own address: with one
    // sensor on the line, the first driver that gets an answer has found it.
    const std::int32_t driverIndex = ui->cmbDriver->currentIndex() - 1;
    TInclinometerDriver* driver = fDrivers->GetFirst();
    for (std::int32_t step = 0; step < driverIndex && driver != nullptr; ++step)
        driver = driver->GetNext();
    while (driver != nullptr) {
        std::uint8_t address = 0;
        if (driver->DriverObject()->GetSensorAddress(0, address) == crOK) {
            Log(QStringLiteral("Найден датчик с адресом #%d и типом %s."),
                {address, DeviceName(driver->DriverObject())});
            fDevices->Add(new TInclinometerItem(address, driver));
            break;
        }
        Log(QStringLiteral("Не удалось найти датчик с помощью драйвера %s."), {DeviceName(driver->DriverObject())});
        if (driverIndex >= 0)
            break;
        driver = driver->GetNext();
    }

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
    TInclinometerItem* item = SelectedItem();
    if (item == nullptr)
        return;
    const std::uint8_t oldAddress = item->Address();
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

    TCustomInclinometerDevice* device = item->DriverObject();
    const QString name = DeviceName(device);
    const TCommandResult changed = device->SetSensorAddress(oldAddress, static_cast<std::uint8_t>(newAddress));
    if (changed == crOK) {
        Log(QStringLiteral("Для датчика #%d [%s] установлен новый адрес #%d."), {oldAddress, name, newAddress});
        // The sensor answers at its new address from now on, saved or not.
        item->SetAddress(static_cast<std::uint8_t>(newAddress));
        const TCommandResult saved = device->SaveSensorSettings(static_cast<std::uint8_t>(newAddress));
        // A family without a save command stores every setting at once.
        if (saved == crOK || saved == crNotImplemented)
            Log(QStringLiteral("Настройки датчика сохранены"));
        else
            Log(QStringLiteral("Ошибка сохранения настроек датчика #%d [%s]. %s"),
                {newAddress, name, ResultText(saved)});
    } else {
        Log(QStringLiteral("Ошибка установки для датчика #%d [%s] нового адреса %d. %s"),
            {oldAddress, name, newAddress, ResultText(changed)});
    }

    // The entry follows its sensor and stays selected. The controls are not
    // refreshed: the current-address field keeps the address it was sent to.
    const QSignalBlocker quiet(ui->lbDevices);
    RefreshDeviceList();
    SelectEntryOf(item);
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
    if (fClosed)
        return;
    // The next cycle starts a second after this one has ended, however it ends.
    const auto rearm = qScopeGuard([this] { tmGetData->start(); });
    const TInclinometerItem* item = SelectedItem();
    if (!ui->cbRequest->isChecked() || !fTransport->PortOpened() || item == nullptr)
        return;
    const std::uint8_t address = item->Address();
    TCustomInclinometerDevice* device = item->DriverObject();
    const QString name = DeviceName(device);

    // The waits block this thread on purpose: one cycle is one unbroken
    // conversation with the sensor, and clicks meanwhile wait for its end.
    double x = 0.0;
    double y = 0.0;
    const TCommandResult rx = device->GetSensorAngleX(address, x);
    std::this_thread::sleep_for(kPollPause);
    const TCommandResult ry = device->GetSensorAngleY(address, y);
    if (ui->rgUnitsSeconds->isChecked()) {
        x *= kSecondsOfArcPerDegree;
        y *= kSecondsOfArcPerDegree;
    }
    if (rx == crOK && ry == crOK) {
        Log(QStringLiteral("Датчик %s #%d. Углы (X/Y): %f / %f"), {name, address, x, y});
        ui->teAngleX->setText(FloatToText(x));
        ui->teAngleY->setText(FloatToText(y));
    } else if (rx == crOK) {
        Log(QStringLiteral("Датчик %s #%d. Угол по оси X: %f"), {name, address, x});
        ui->teAngleX->setText(FloatToText(x));
        Log(QStringLiteral("Датчик %s #%d. Ошибка определения угла по оси Y. %s"), {name, address, ResultText(ry)});
    } else if (ry == crOK) {
        Log(QStringLiteral("Датчик %s #%d. Угол по оси Y: %f"), {name, address, y});
        ui->teAngleY->setText(FloatToText(y));
        Log(QStringLiteral("Датчик %s #%d. Ошибка определения угла по оси X. %s"), {name, address, ResultText(rx)});
    } else {
        Log(QStringLiteral("Датчик %s #%d. Ошибка определения угла по оси X. %s"), {name, address, ResultText(rx)});
        Log(QStringLiteral("Датчик %s #%d. Ошибка определения угла по оси Y. %s"), {name, address, ResultText(ry)});
    }

    std::this_thread::sleep_for(kPollPause);
    double temp1 = 0.0;
    double temp2 = 0.0;
    const TCommandResult rt = device->GetSensorTemperature(address, temp1, temp2);
    if (rt == crOK) {
        ui->teTemp1->setText(FloatToText(RoundToHundredths(temp1)));
        ui->teTemp2->setText(FloatToText(RoundToHundredths(temp2)));
        // The log has the values as delivered.
        Log(QStringLiteral("Успешно считано у датчика #%d значения температур (X/Y): %f/%f."),
            {address, temp1, temp2});
    } else {
        Log(QStringLiteral("Ошибка считывания у датчика #%d значения температур. %s"), {address, ResultText(rt)});
    }
}
