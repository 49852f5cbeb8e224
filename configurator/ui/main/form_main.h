// The one window of Tarvel.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "driver_discovery.h"
#include "line_commands.h"
#include "line_engine.h"
#include "line_session.h"
#include "log_panel.h"
#include "message_boxes.h"
#include "panel_context.h"
#include "port_panel.h"
#include "sensor_alarms.h"
#include "serial_port.h"
#include "text_format.h"

class QPushButton;
class QTimer;
class TAlarmPanel;
class TFormChart;
class TReadingStore;
class TFormLevel;
class TPollPanel;
class TRecordingPanel;
class TSearchPanel;
class TSensorListPanel;
class TSensorSettingsPanel;
class TSensorTablePanel;
namespace Ui {
class FormMain;
}

// What the window takes from outside; tests replace each part.
struct TFormMainOptions {
    // The folder whose driver libraries LoadDrivers loads.
    std::string DriverFolder = ProgramFolder();
    // The boxes and the error report; QMessageBox when not given.
    std::unique_ptr<TMessageBoxes> MessageBoxes;
    // The ports offered in the port box; the transport's list when not given.
    // Asked again each time the box's list opens.
    std::function<std::vector<std::string>()> ListPorts;
    // What identifies each of those ports, in their order, for the box's
    // list; QSerialPortInfo and the by-id link when not given.
    std::function<std::vector<TSerialPortInfo>(const std::vector<std::string>&)> DescribePorts;
    // A port to choose at the first showing, added to the box when missing
    // (the --port option), so a script can start Tarvel on a given line.
    QString InitialPort;
    // The lines the message log keeps (kLogLineLimit; 2 at least).
    int LogLineLimit = kLogLineLimit;
    // Where a fast opening reads a USB adapter's latency timer (Linux
    // sysfs; empty: /sys/class/tty).
    std::string SysClassTtyDir;
    // The language of the log's lines and result texts (the captions are
    // the installed catalogue's).
    TUiLanguage Language = TUiLanguage::ru;
};

// The window owns the line (its engine and session) and one panel per area
// of the form; each panel drives its own widgets, asks the session what may
// run and posts through it. The window keeps start-up and closing, the
// stored settings, the chart window, the enabling of every control from one
// place, and the routing of the line's reports, which arrive on the
// engine's thread and are handed to the window's thread as queued calls.
class TFormMain : public QWidget {
    Q_OBJECT

public:
    explicit TFormMain(TFormMainOptions aOptions = {}, QWidget* aParent = nullptr);
    ~TFormMain() override;

    // Appends aText as the new last line of the message log (TLogPanel).
    void Log(const QString& aText);
    // The same with aArgs filled into aFormat (%d, %s, %f: FormatLogText).
    void Log(const QString& aFormat, std::initializer_list<TLogArg> aArgs);

    // Enables the controls and commands that the line's state allows (the
    // session's rules); shows the selected sensor's address.
    void UpdateControls();
    // A command disabled the control that had the focus: the focus goes to
    // the controls of the task at hand (PlaceFocus, once the command has set
    // the controls), never on to "Выход".
    void FocusChanged(QWidget* aOld, QWidget* aNow);
    void PlaceFocus();
    // The session's found sensors changed: the list and the table show them
    // anew; the selection is lost.
    void RefreshDeviceList();

    TLineSession& Session() { return *fSession; }
    TPortPanel& Port() { return *fPort; }
    TSearchPanel& Search() { return *fSearch; }
    TSensorListPanel& SensorList() { return *fSensorList; }
    TPollPanel& Poll() { return *fPoll; }
    TSensorSettingsPanel& SensorSettings() { return *fSettings; }
    TLogPanel& LogPanel() { return *fLog; }
    TSensorTablePanel& SensorTable() { return *fTable; }
    TAlarmPanel& AlarmPanel() { return *fAlarmPanel; }
    // The tilt alarms of the line's sensors: their settings and states.
    const TSensorAlarms& Alarms() const { return fAlarms; }

public slots:
    void acExitExecute();
    // Opens the chart window (made at the first click) on the readings kept
    // since polling began; from then on it gets every reading.
    void btnChartClick();
    // Opens the levelling window (made at the first click) with each
    // sensor's readings kept since polling began; from then on it gets every
    // reading.
    void btnLevelClick();

protected:
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;

    void FormCreate();
    void FormShow();
    // Whether the window may close now: not while the line is at work.
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();

    void LoadSettings();
    void SaveSettings();

    // Runs a command; an error raised inside it goes to the error report and
    // the window stays usable.
    void RunCommand(const std::function<void()>& aCommand);
    // UpdateControls that leaves the current-address field as it is.
    void UpdateControlsKeepingAddress();

    // What the engine reports that no single panel takes, on the window's
    // thread.
    void LineCommandFailed(TLineCommandId aId, TLineCommandKind aKind, const QString& aMessage);
    void LineIdle();
    void PollCycleDone(const TPollReading& aReading);

    class TLineEvents;
    std::unique_ptr<TLineEvents> fLineEvents;
    // The line: transport, drivers and found sensors live in its engine; the
    // session keeps what the window knows of it.
    std::unique_ptr<TLineEngine> fEngine;
    std::unique_ptr<TEngineCommands> fCommands;
    std::unique_ptr<TLineSession> fSession;
    // A close was asked for while the line was busy: close once it is idle.
    bool fNeedClose = false;

    std::unique_ptr<Ui::FormMain> ui;
    QTimer* tmGetData = nullptr;
    // Every sensor's readings since polling began, for the chart and the
    // levelling window.
    std::unique_ptr<TReadingStore> fReadings;
    QPointer<TFormChart> fChart;
    QPointer<TFormLevel> fLevel;
    QPushButton* btnLevel = nullptr;  // made here: the form has no room drawn for it

private:
    void SetUpControls();
    void MakePanels();
    void ConnectEvents();
    void FitFont();

    TFormMainOptions fOptions;
    TSensorAlarms fAlarms;
    TPanelContext fContext;
    std::unique_ptr<TLogPanel> fLog;
    std::unique_ptr<TPortPanel> fPort;
    std::unique_ptr<TSensorListPanel> fSensorList;
    std::unique_ptr<TSensorTablePanel> fTable;
    std::unique_ptr<TSearchPanel> fSearch;
    std::unique_ptr<TPollPanel> fPoll;
    std::unique_ptr<TSensorSettingsPanel> fSettings;
    std::unique_ptr<TRecordingPanel> fRecording;
    std::unique_ptr<TAlarmPanel> fAlarmPanel;
    bool fShown = false;
    // PlaceFocus is moving the focus itself.
    bool fMovingFocus = false;
    // A disabled control lost the focus to fFocusHandedTo: PlaceFocus is due.
    bool fFocusToPlace = false;
    QPointer<QWidget> fFocusHandedTo;
};
