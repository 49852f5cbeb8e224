// The one window of Tarvel.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver_discovery.h"
#include "line_engine.h"
#include "line_words.h"
#include "reading_recorder.h"
#include "serial_port.h"
#include "message_boxes.h"
#include "text_format.h"

class QTimer;
class TFormChart;
namespace Ui {
class FormMain;
}

// The message log keeps this many newest lines, the first of them saying
// how many older ones were dropped.
inline constexpr int kLogLineLimit = 100000;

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
};

// A text that should have been a number: raised by StrToInt inside a command
// and shown by the error report, after which the window goes on.
class TConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window asks the line engine for every exchange and shows what it
// reports: it never waits on the line. The engine's reports arrive on the
// engine's thread and are handed to the window's thread as queued calls.
class TFormMain : public QWidget {
    Q_OBJECT

public:
    explicit TFormMain(TFormMainOptions aOptions = {}, QWidget* aParent = nullptr);
    ~TFormMain() override;

    // Appends aText as the new last line of the message log and scrolls to
    // it; beyond LogLineLimit lines the oldest go, and the first line says
    // how many have gone.
    void Log(const QString& aText);
    // The same with aArgs filled into aFormat (%d, %s, %f: FormatLogText).
    void Log(const QString& aFormat, std::initializer_list<TLogArg> aArgs);
    // Each line of aLines (UTF-8) in turn.
    void LogLines(const TLogLines& aLines);

    // Enables the controls and commands that the state of the port, of the
    // search, of polling and of the line allows; shows the selected sensor's
    // address.
    void UpdateControls();
    // A command disabled the control that had the focus: the focus goes to
    // the controls of the task at hand (PlaceFocus, once the command has set
    // the controls), never on to "Выход".
    void FocusChanged(QWidget* aOld, QWidget* aNow);
    void PlaceFocus();
    // Rebuilds the sensor list from fSensors; the selection is lost.
    void RefreshDeviceList();
    // The range search has ended (aSensors: what it found): the end-of-search
    // box, then the found sensors; nothing of it when a close was asked for
    // meanwhile (the window then closes once the line is idle).
    void SearchFinishNotify(const TFoundSensors& aSensors);
    // A command other than a poll cycle is queued or under way on the line.
    bool LineBusy() const { return !fLineCommands.empty(); }

    // aText as a 32-bit integer, or TConvertError naming the text.
    static std::int32_t StrToInt(const QString& aText);

public slots:
    void acOpenPortExecute();
    void acClosePortExecute();
    void acExitExecute();
    void acSearchStartExecute();
    void acSearchStopExecute();
    void acQuickSearchExecute();
    void acSetAddressExecute();
    void acClearLogExecute();
    void lbDevicesClick();
    void teAddressFromChange();
    void teAddressTillChange();
    void teAddressNewChange();
    void cbRequestClick();
    void cbRequestAllClick();
    // "Интервал опроса (мс)": the pause between poll cycles from now on.
    void tePollIntervalChange();
    // "Записывать показания в файл": on, a file is chosen and every poll
    // cycle's row is appended to it (the CSV of tarvel-cli read); off, the
    // file is closed.
    void cbRecordClick();
    // The message log to a text file (UTF-8) the operator chooses.
    void btnLogSaveClick();
    // The found sensors (address, type) to a CSV file the operator chooses.
    void btnSaveSensorListClick();
    void tmGetDataTimer();
    // One poll cycle; queued by tmGetDataTimer so that cycles never overlap.
    // With "Опрашивать все датчики", one round: a cycle of every found
    // sensor in list order, each posted when the one before has ended.
    void PollSelectedSensor();

    // The settings of the selected sensor.
    void gbSensorSettingsToggle();
    void btnSetZeroModeClick();
    void btnSetSensorBaudRateClick();
    void btnSetFilterClick();
    void btnSaveSettingsClick();
    void btnFactorySettingsClick();
    // Opens the chart window (made at the first click), which from then on
    // gets every reading.
    void btnChartClick();

protected:
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;

    void FormCreate();
    void FormShow();
    // The port box's items from the port list, with what identifies each.
    std::vector<TSerialPortInfo> ListPortInfos() const;
    void AddPortItems(const std::vector<TSerialPortInfo>& aPorts);
    void FitPortList();
    // Right before the box's list opens: the ports as they are now; the
    // text in the box stays as the operator left it.
    void RefreshPortBox();
    // Whether the window may close now: not while a search runs.
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();

    // The range search's reports: before each probe, after each find.
    void StepProgress();
    void LogFound(const TFoundSensor& aSensor);

    void LoadSettings();
    void SaveSettings();
    void LoadDrivers();

    // Runs a command; an error raised inside it goes to the error report and
    // the window stays usable.
    void RunCommand(const std::function<void()>& aCommand);

    // The port as the log names it: "COMn" on Windows, the path elsewhere.
    std::string PortLogName() const;
    // The log's words, with the user's decimal separator.
    TLineWords Words() const;
    // The sensor of the selected list entry, or nothing.
    std::optional<TFoundSensor> SelectedSensor() const;
    // Selects the list entry of aSensor (by device and address).
    void SelectEntryOf(const TFoundSensor& aSensor);

    // Posting to the line: the command's number is kept until it has ended,
    // so that the controls know the line is busy.
    void Posted(TLineCommandId aId);
    // What the engine reports, on the window's thread.
    void LineCommandStarted(TLineCommandId aId, TLineCommandKind aKind);
    void LineCommandFailed(TLineCommandKind aKind, const QString& aMessage);
    void LineIdle();
    // The report that ends the command under way has come.
    void CommandEnded();
    void PortOpenDone(const TPortOpenResult& aResult);
    void PortClosed(const TPortCloseResult& aResult);
    void PortLost(const TPortLostReport& aReport);
    void QuickSearchTried(const TQuickSearchTry& aTry);
    void QuickSearchFinished(const TFoundSensors& aSensors);
    void AddressChangeDone(const TAddressChange& aChange);
    void PollCycleDone(const TPollReading& aReading);
    // The cycle's row in the recording, when it is on; a failed write is
    // logged and ends the recording, polling goes on.
    void RecordReading(const TPollReading& aReading);
    // The recording off and its file closed, the box unchecked.
    void StopRecording();
    // The next poll cycle is due a second after this one has ended.
    void PollCycleEnded();
    // The log lines of a poll cycle; the reading fields are filled when
    // aShowFields.
    void ShowReading(const TPollReading& aReading, bool aShowFields);
    // A cycle of the round over every sensor has ended (aFailed: with any
    // reading failed): its row is counted, the next sensor's cycle follows.
    void PollRoundStep(const TFoundSensor& aSensor, bool aFailed);
    void PostNextOfRound();
    // Rebuilds the table of every found sensor's readings from fSensors.
    void RefreshSensorTable();
    void SensorSettingDone(const TSensorSetting& aSetting);
    // Posts a settings operation on the selected sensor when the controls
    // allow it.
    void PostSensorSetting(TSensorSettingKind aKind, std::uint32_t aValue = 0);
    // With the settings area on, reads the selected sensor's zero mode.
    void ReadZeroModeOfSelected();
    // Opens the port chosen in the controls at their speed and delay
    // (nothing but a log line when the fields do not allow it).
    void PostOpenPort();
    // The controls of the settings operations.
    std::vector<QWidget*> SettingControls() const;
    // Whether the family of aSensor lacks the operation (as its driver told).
    bool Lacks(const TFoundSensor& aSensor, TSensorSettingKind aKind) const;
    // Asks the line to drop what is queued and to end what is under way
    // after its exchange; the window closes when it is idle.
    void CancelLine();

    class TLineEvents;
    std::unique_ptr<TLineEvents> fLineEvents;
    // The line: transport, drivers and found sensors live in its engine.
    std::unique_ptr<TLineEngine> fEngine;
    // What the window knows of the line, from the engine's reports.
    bool fPortOpen = false;
    std::string fPortName;
    std::int32_t fPortNum = 0;
    // The ports the port box lists now, with their details.
    std::vector<TSerialPortInfo> fListedPorts;
    // The found sensors as the list shows them; an entry carries its index.
    TFoundSensors fSensors;
    // A range search is under way (from its start until its end is shown).
    bool fSearching = false;
    // A close of the port was asked for and has not been reported yet.
    bool fClosePending = false;
    // A poll cycle was posted and has not ended; its units were chosen then.
    bool fPollPending = false;
    bool fPollInSeconds = false;
    // Commands other than poll cycles that were posted and have not ended.
    std::set<TLineCommandId> fLineCommands;
    TLineCommandId fCurrentCommand = 0;
    // A close was asked for while the line was busy: close once it is idle.
    bool fNeedClose = false;
    // Nothing the window posted is queued or under way (the line's idle
    // report has come since the last post).
    bool fLineAtRest = true;
    // The last command posted and the last one started: an idle report
    // that comes before a command posted after it had been sent is stale.
    TLineCommandId fLastPosted = 0;
    TLineCommandId fLastStarted = 0;

    // Polling every found sensor: those of the round still to come and the
    // one whose cycle is under way.
    std::deque<TFoundSensor> fPollRound;
    std::optional<TFoundSensor> fPollSensor;
    bool fPollRoundOn = false;
    struct TSensorRow {
        QString fAngleX, fAngleY, fTemp1, fTemp2, fTime;
        int fFailures = 0;
    };
    using TSensorKey = std::pair<const TCustomInclinometerDevice*, std::uint8_t>;
    std::map<TSensorKey, TSensorRow> fSensorRows;

    // The operations each family lacks (its driver answered crNotImplemented);
    // the get and the set of the zero mode count as one.
    std::map<const TCustomInclinometerDevice*, std::set<TSensorSettingKind>> fLacking;
    // After a speed change the port is reopened at the new speed, then the
    // sensor is asked whether it answers there.
    struct TReopenCheck {
        TFoundSensor fSensor;
        std::uint32_t fBaudRate = 0;
    };
    std::optional<TReopenCheck> fReopenCheck;
    std::uint32_t fCheckBaudRate = 0;
    // The recording of readings, and when the cycle under way began.
    TReadingRecorder fRecorder;
    // Older log lines dropped since the log was last cleared.
    long long fLogDropped = 0;
    std::string fCycleTime;
    // The ports whose adapter's latency timer the log has told of (once a run).
    std::set<std::string> fLatencyTold;

    std::unique_ptr<Ui::FormMain> ui;
    QTimer* tmGetData = nullptr;
    QPointer<TFormChart> fChart;

private:
    void ConnectEvents();
    void SetUpControls();
    void FitFont();
    // aText to the file the operator chooses under aCaption; the outcome in the log.
    void SaveTextFile(const char* aCaption, const char* aFilter, const QByteArray& aText, const char* aSavedLine);

    TFormMainOptions fOptions;
    bool fShown = false;
    // The window has closed: no poll cycle runs any more.
    bool fClosed = false;
    // The log's view shows its newest line.
    bool fLogAtEnd = true;
    // PlaceFocus is moving the focus itself.
    bool fMovingFocus = false;
    // A disabled control lost the focus to fFocusHandedTo: PlaceFocus is due.
    bool fFocusToPlace = false;
    QPointer<QWidget> fFocusHandedTo;
};
