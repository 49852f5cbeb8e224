#include "form_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "alarm_panel.h"
#include "edge_anchor.h"
#include "form_main_events.h"
#include "form_chart.h"
#include "form_level.h"
#include "poll_panel.h"
#include "reading_store.h"
#include "port_combo_box.h"
#include "recording_panel.h"
#include "search_panel.h"
#include "sensor_list_panel.h"
#include "sensor_settings_panel.h"
#include "sensor_table_panel.h"
#include "settings.h"
#include "ui_FormMain.h"

// The icons live in a static library: nothing refers to their data, so they
// are registered by hand.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace {

// Hints stay on screen this long.
constexpr int kHintHidePauseMs = 60000;
// Stand-in fonts are taken smaller in these steps, down to this size.
constexpr qreal kFontStepPoints = 0.5;
constexpr qreal kMinFontPoints = 6.5;
constexpr int kCaptionSlackPx = 4;
// The caption of "cbRequest" as the form has it: the longest of its room.
const QString kFormLongestCaption = QStringLiteral("Опрашивать выбранный датчик");

}  // namespace

TFormMain::TFormMain(TFormMainOptions aOptions, QWidget* aParent)
    : QWidget(aParent), ui(std::make_unique<Ui::FormMain>()), fOptions(std::move(aOptions)) {
    InitIconResources();
    if (!fOptions.MessageBoxes) fOptions.MessageBoxes = std::make_unique<TQtMessageBoxes>();
    ui->setupUi(this);
    SetUpControls();
    FormCreate();
    MakePanels();
    ConnectEvents();
}

TFormMain::~TFormMain() { FormDestroy(); }

void TFormMain::SetUpControls() {
    FitFont();

    // Section captions cover their line only as far as their text goes.
    for (QLabel* caption : {ui->lblSearch, ui->lblAddress, ui->lblReadings}) caption->adjustSize();
    // The interval's caption covers the section's line as far as its text goes.
    const int intervalCaption =
        ui->lblPollInterval->fontMetrics().horizontalAdvance(ui->lblPollInterval->text()) + kCaptionSlackPx;
    ui->lblPollInterval->setGeometry(
        ui->lblPollInterval->geometry().adjusted(std::max(0, ui->lblPollInterval->width() - intervalCaption), 0, 0, 0));

    const std::pair<TActionButton*, QAction*> buttons[] = {
        {ui->btnOpenPort, ui->acOpenPort},
        {ui->btnClosePort, ui->acClosePort},
        {ui->Button1, ui->acExit},
        {ui->btnSearchStart, ui->acSearchStart},
        {ui->btnSearchStop, ui->acSearchStop},
        {ui->btnQuickSearch, ui->acQuickSearch},
        {ui->btnSetAddress, ui->acSetAddress},
        {ui->btnLogClear, ui->acClearLog},
    };
    for (const auto& [button, action] : buttons) button->setAction(action);

    // The panels take their design sizes first, so that the anchors measure
    // their distances from them.
    layout()->activate();
    btnLevel = AddLevelButton(ui->btnChart, ui->btnSaveSensorList);
    const Qt::Edges allEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    TEdgeAnchor::Attach(ui->Button1, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->lbDevices, allEdges);
    TEdgeAnchor::Attach(ui->cpnMainControls, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    TEdgeAnchor::Attach(ui->btnLogClear, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->btnLogSave, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->mmLog, allEdges);
    TEdgeAnchor::Attach(ui->sgSensors, allEdges);
    TEdgeAnchor::Attach(ui->btnChart, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(btnLevel, Qt::TopEdge | Qt::RightEdge);
    TEdgeAnchor::Attach(ui->btnSaveSensorList, Qt::TopEdge | Qt::RightEdge);

    tmGetData = new QTimer(this);
    tmGetData->setObjectName(QStringLiteral("tmGetData"));
}

void TFormMain::FitFont() {
    // The form is laid out in pixels for Tahoma 8 pt. Where Tahoma is missing,
    // a family of like widths stands in; failing those, the wider default is
    // taken a little smaller, until the longest caption of its room fits.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    const int room = ui->cbRequest->width() - style()->pixelMetric(QStyle::PM_IndicatorWidth) -
                     style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - kCaptionSlackPx;
    // The size is found for the form's own caption, whatever the language,
    // so that a window with shorter captions keeps the font its columns and
    // fields were measured for.
    const auto widest = [this](const QFont& aFont) {
        const QFontMetrics metrics(aFont);
        return std::max(metrics.horizontalAdvance(ui->cbRequest->text()),
                        metrics.horizontalAdvance(kFormLongestCaption));
    };
    while (font.pointSizeF() > kMinFontPoints && widest(font) > room)
        font.setPointSizeF(font.pointSizeF() - kFontStepPoints);
    setFont(font);
}

void TFormMain::MakePanels() {
    fContext.fWindow = this;
    fContext.fEngine = fEngine.get();
    fContext.fSession = fSession.get();
    fContext.fBoxes = fOptions.MessageBoxes.get();
    fContext.fAlarms = &fAlarms;
    fContext.fLog = [this](const QString& aText) { Log(aText); };
    fContext.fUpdateControls = [this](bool aKeepShownAddress) {
        if (aKeepShownAddress)
            UpdateControlsKeepingAddress();
        else
            UpdateControls();
    };
    fContext.fSensorsChanged = [this] { RefreshDeviceList(); };
    fContext.fAlarmSettingChanged = [this] {
        if (fLevel) fLevel->Refresh();
    };
    fContext.fRunCommand = [this](const std::function<void()>& aCommand) { RunCommand(aCommand); };
    fContext.fClosing = [this] { return fNeedClose; };
    fContext.fLanguage = fOptions.Language;

    fLog = std::make_unique<TLogPanel>(*ui, fContext, fOptions.LogLineLimit);
    fPort = std::make_unique<TPortPanel>(
        *ui, fContext,
        TPortSources{fOptions.ListPorts, fOptions.DescribePorts, fOptions.InitialPort, fOptions.SysClassTtyDir});
    fSensorList = std::make_unique<TSensorListPanel>(*ui, fContext);
    fTable = std::make_unique<TSensorTablePanel>(*ui, fContext);
    fSearch = std::make_unique<TSearchPanel>(*ui, fContext, *fSensorList, *fPort);
    fPoll = std::make_unique<TPollPanel>(*ui, fContext, *tmGetData, *fSensorList, *fTable);
    fSettings = std::make_unique<TSensorSettingsPanel>(*ui, fContext, *fSensorList, *fPort);
    fRecording = std::make_unique<TRecordingPanel>(*ui, fContext);
    fReadings = std::make_unique<TReadingStore>();
    fAlarmPanel = std::make_unique<TAlarmPanel>(*ui, fContext, *fTable, btnLevel);
}

void TFormMain::ConnectEvents() {
    // Every command of the operator's runs through RunCommand.
    const auto command = [this](auto* aSender, auto aSignal, auto aHandler) {
        connect(aSender, aSignal, this, [this, aHandler] { RunCommand(aHandler); });
    };
    command(ui->acOpenPort, &QAction::triggered, [this] { fPort->acOpenPortExecute(); });
    command(ui->acClosePort, &QAction::triggered, [this] { fPort->acClosePortExecute(); });
    command(ui->acExit, &QAction::triggered, [this] { acExitExecute(); });
    command(ui->acSearchStart, &QAction::triggered, [this] { fSearch->acSearchStartExecute(); });
    command(ui->acSearchStop, &QAction::triggered, [this] { fSearch->acSearchStopExecute(); });
    command(ui->acQuickSearch, &QAction::triggered, [this] { fSearch->acQuickSearchExecute(); });
    command(ui->acSetAddress, &QAction::triggered, [this] { fSensorList->acSetAddressExecute(); });
    command(ui->acClearLog, &QAction::triggered, [this] { fLog->acClearLogExecute(); });
    command(ui->btnLogSave, &QPushButton::clicked, [this] { fLog->btnLogSaveClick(); });
    command(ui->btnSaveSensorList, &QPushButton::clicked, [this] { fSensorList->btnSaveSensorListClick(); });
    command(ui->cbRecord, &QCheckBox::clicked, [this] { fRecording->cbRecordClick(); });
    command(ui->btnSetZeroMode, &QPushButton::clicked, [this] { fSettings->btnSetZeroModeClick(); });
    command(ui->btnSetSensorBaudRate, &QPushButton::clicked, [this] { fSettings->btnSetSensorBaudRateClick(); });
    command(ui->btnSetFilter, &QPushButton::clicked, [this] { fSettings->btnSetFilterClick(); });
    command(ui->btnSaveSettings, &QPushButton::clicked, [this] { fSettings->btnSaveSettingsClick(); });
    command(ui->btnFactorySettings, &QPushButton::clicked, [this] { fSettings->btnFactorySettingsClick(); });
    command(ui->gbSensorSettings, &QGroupBox::toggled, [this] { fSettings->gbSensorSettingsToggle(); });
    // A newly plugged adapter shows up the next time the list opens.
    command(ui->cmbPort, &TPortComboBox::PopupAboutToShow, [this] { fPort->RefreshPortBox(); });

    // The controls follow what the operator selects and types.
    connect(ui->lbDevices, &QListWidget::itemSelectionChanged, this, &TFormMain::UpdateControls);
    // A click on the entry already selected refreshes too (after an address
    // change, the current-address field then shows the new address).
    connect(ui->lbDevices, &QListWidget::itemClicked, this, &TFormMain::UpdateControls);
    for (QLineEdit* field : {ui->teAddressFrom, ui->teAddressTill, ui->teAddressNew})
        connect(field, &QLineEdit::textChanged, this, &TFormMain::UpdateControls);
    connect(ui->cbRequest, &QCheckBox::toggled, fPoll.get(), &TPollPanel::cbRequestClick);
    connect(ui->cbRequestAll, &QCheckBox::toggled, fPoll.get(), &TPollPanel::cbRequestAllClick);
    connect(ui->tePollInterval, &QLineEdit::textChanged, fPoll.get(), &TPollPanel::tePollIntervalChange);
    connect(tmGetData, &QTimer::timeout, fPoll.get(), &TPollPanel::tmGetDataTimer);
    // A newly selected sensor shows its zero mode (with the settings on).
    command(ui->lbDevices, &QListWidget::itemSelectionChanged, [this] { fSettings->ReadZeroModeOfSelected(); });
    connect(ui->btnChart, &QPushButton::clicked, this, &TFormMain::btnChartClick);
    connect(btnLevel, &QPushButton::clicked, this, &TFormMain::btnLevelClick);
    connect(qApp, &QApplication::focusChanged, this, &TFormMain::FocusChanged);
}

void TFormMain::FormCreate() {
    // The window may grow, never shrink below the size it was drawn at.
    setMinimumSize(size());
    for (QWidget* child : findChildren<QWidget*>()) child->setToolTipDuration(kHintHidePauseMs);

    fLineEvents = std::make_unique<TLineEvents>(*this);
    fEngine = std::make_unique<TLineEngine>(*fLineEvents);
    fCommands = std::make_unique<TEngineCommands>(*fEngine);
    fSession = std::make_unique<TLineSession>(*fCommands, fOptions.Language);
}

void TFormMain::showEvent(QShowEvent* aEvent) {
    QWidget::showEvent(aEvent);
    if (fShown) return;  // only the first showing sets the window up
    fShown = true;
    if (const QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
    RunCommand([this] { FormShow(); });
}

void TFormMain::FormShow() {
    // Even if a step fails, the controls match the state and polling runs.
    const auto finish = qScopeGuard([this] {
        UpdateControls();
        tmGetData->start();
    });
    fPort->FillPorts();
    LoadSettings();
    fPort->ChooseInitialPort();
    fSearch->LoadDrivers(fOptions.DriverFolder);
}

bool TFormMain::FormCloseQuery() {
    if (!fSession->Searching() && !fSession->Busy() && !fSession->PollPending()) return true;
    // The command under way ends after its exchange under way (a search
    // after its probe), what is queued is dropped, and the window closes
    // once the line is idle, without the search's box.
    fNeedClose = true;
    fSession->CancelAll();
    return false;
}

void TFormMain::closeEvent(QCloseEvent* aEvent) {
    if (!FormCloseQuery()) {
        aEvent->ignore();
        return;
    }
    FormClose();
    aEvent->accept();
}

void TFormMain::FormClose() {
    fPoll->Stop();
    SaveSettings();
}

void TFormMain::FormDestroy() {
    // Nothing of the window reacts any more while it is taken apart.
    tmGetData->stop();
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    disconnect(qApp, nullptr, this, nullptr);  // focus moves as the controls go
    // The entries name the found sensors, which live in the engine; the
    // engine ends its command under way, then frees the found sensors, the
    // drivers and the port, in that order. Its last reports die with the
    // window.
    ui->lbDevices->clear();
    fEngine.reset();
    fLineEvents.reset();
}

void TFormMain::LoadSettings() {
    const std::unique_ptr<QSettings> store = OpenSettings();
    const TStoredSettings stored = ReadSettings(*store);
    fPort->LoadSettings(stored);
    fSearch->LoadSettings(stored);
    fPoll->LoadSettings(stored);
    fAlarmPanel->LoadSettings(*store);
}

void TFormMain::SaveSettings() {
    TStoredSettings values;
    fPort->SaveSettings(values);
    fSearch->SaveSettings(values);
    fPoll->SaveSettings(values);
    WriteSettings(*OpenSettings(), values);
}

void TFormMain::Log(const QString& aText) { fLog->Log(aText); }

void TFormMain::Log(const QString& aFormat, std::initializer_list<TLogArg> aArgs) {
    Log(FormatLogText(aFormat, aArgs));
}

void TFormMain::UpdateControls() {
    fSession->SetPollingOn(fPoll->PollingOn());
    fPort->UpdateControls();
    fSearch->UpdateControls();
    fSensorList->UpdateControls();
    fPoll->UpdateControls();
    fSettings->UpdateControls();
    fAlarmPanel->UpdateControls();
    // The operator sees that the line is at work (a poll cycle is routine).
    if (fSession->Busy() || fSession->Searching())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    PlaceFocus();
}

void TFormMain::UpdateControlsKeepingAddress() {
    const QString shownAddress = fSensorList->ShownAddress();
    UpdateControls();
    fSensorList->SetShownAddress(shownAddress);
}

void TFormMain::FocusChanged(QWidget* aOld, QWidget* aNow) {
    // Only a control of this window that a command has just disabled: Qt
    // hands its focus to the next one in the tab order, which may be
    // "Выход", where the next Space would end the session. The controls of
    // the task at hand may still be disabled at this moment (the command
    // enables them after), so the focus is placed once the command is done.
    if (aOld == nullptr || aOld->isEnabled() || aOld->window() != this || fMovingFocus) return;
    if (aNow != nullptr && aNow->window() != this) return;
    fFocusHandedTo = aNow;
    fFocusToPlace = true;
    QMetaObject::invokeMethod(this, &TFormMain::PlaceFocus, Qt::QueuedConnection);
}

void TFormMain::PlaceFocus() {
    if (!fFocusToPlace) return;
    // The operator moved it meanwhile: it stays.
    if (QApplication::focusWidget() != fFocusHandedTo) {
        fFocusToPlace = false;
        return;
    }
    // The controls of the task at hand, most likely first.
    std::vector<QWidget*> candidates;
    if (!fSession->PortOpen())
        candidates = {ui->btnOpenPort, ui->cmbPort};
    else if (fSession->Searching())
        candidates = {ui->btnSearchStop, ui->mmLog};
    else
        candidates = {ui->btnSearchStart, ui->btnQuickSearch, ui->teAddressFrom,
                      ui->lbDevices,      ui->cbRequest,      ui->btnClosePort};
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

void TFormMain::RefreshDeviceList() {
    fSensorList->RefreshDeviceList();
    fTable->Refresh();
}

void TFormMain::RunCommand(const std::function<void()>& aCommand) {
    try {
        aCommand();
    } catch (const std::exception& error) {
        fOptions.MessageBoxes->ErrorReport(this, QString::fromUtf8(error.what()));
    } catch (...) {
        fOptions.MessageBoxes->ErrorReport(this, tr("Неизвестная ошибка."));
    }
}

void TFormMain::LineCommandFailed(TLineCommandId aId, TLineCommandKind aKind, const QString& aMessage) {
    // A range search swallows a driver's error and ends with what it found.
    if (aKind == lckSearch) return;
    // A cycle whose reading came (the temperature read threw) has taken its
    // step already.
    if (aKind == lckPollCycle && !fSession->PollCycleReported(aId)) fPoll->PollCycleFailed();
    if (!fNeedClose)
        fOptions.MessageBoxes->ErrorReport(this, aMessage.isEmpty() ? tr("Неизвестная ошибка.") : aMessage);
}

void TFormMain::LineIdle() {
    // A report's handler posted a command after the line had sent this:
    // the line is at it now (a cancel drops it, but only for the close).
    if (!fSession->LineIdle() && !fNeedClose) return;
    fPoll->LineIdle();
    if (fNeedClose) {
        close();
        return;
    }
    fSearch->LineIdle();
    // The commands wait no more. The current-address field is the
    // operator's to refresh (after an address change it keeps the address
    // the command was sent to).
    UpdateControlsKeepingAddress();
}

void TFormMain::PollCycleDone(const TPollReading& aReading) {
    fSession->PollCycleDone();
    fReadings->Add(aReading);
    if (fChart) fChart->ReadingAdded(aReading);
    if (fLevel) fLevel->AddReading(aReading);
    fRecording->Record(aReading, fSession->PollInSeconds());
    // The alarms take the reading first, so that the table shows both
    // together; their lines follow the reading's.
    const std::optional<TSensorAlarmStep> alarmStep = fAlarmPanel->Feed(aReading);
    fPoll->PollCycleDone(aReading);
    fAlarmPanel->ShowChanges(alarmStep);
}

void TFormMain::acExitExecute() {
    close();  // the same road as the title bar's close box
}

void TFormMain::btnChartClick() {
    if (!fChart) {
        fChart = new TFormChart(*fReadings, this);
        fChart->SetInSeconds(ui->rgUnitsSeconds->isChecked());
        // The chart's units follow the box at once, not with the next
        // reading.
        connect(ui->rgUnitsSeconds, &QRadioButton::toggled, fChart, &TFormChart::SetInSeconds);
    }
    fChart->show();
    fChart->raise();
    fChart->activateWindow();
}

void TFormMain::btnLevelClick() {
    if (!fLevel) {
        fLevel = new TFormLevel(fAlarms, *fReadings, this, fOptions.Language);
        fLevel->SetInSeconds(ui->rgUnitsSeconds->isChecked());
        connect(ui->rgUnitsSeconds, &QRadioButton::toggled, fLevel, &TFormLevel::SetInSeconds);
    }
    fLevel->show();
    fLevel->raise();
    fLevel->activateWindow();
}
