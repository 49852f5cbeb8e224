// The one window of Tarvel.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "com_port_transport.h"
#include "devices_search_thread.h"
#include "driver_discovery.h"
#include "inclinometer_drivers.h"
#include "inclinometer_items.h"
#include "message_boxes.h"
#include "text_format.h"

class QTimer;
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
    std::function<std::vector<std::string>()> ListPorts;
    // A port to choose at the first showing, added to the box when missing
    // (the --port option), so a script can start Tarvel on a given line.
    QString InitialPort;
};

// A text that should have been a number: raised by StrToInt inside a command
// and shown by the error report, after which the window goes on.
class TConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Also the host of the address-range search: the worker's progress, finds
// and end arrive here, on the window's thread.
class TFormMain : public QWidget, public TDevicesSearchHost {
    Q_OBJECT

public:
    explicit TFormMain(TFormMainOptions aOptions = {}, QWidget* aParent = nullptr);
    ~TFormMain() override;

    // Appends aText as the new last line of the message log and scrolls to it.
    void Log(const QString& aText);
    // The same with aArgs filled into aFormat (%d, %s, %f: FormatLogText).
    void Log(const QString& aFormat, std::initializer_list<TLogArg> aArgs);

    // Enables the controls and commands that the state of the port, of the
    // search and of polling allows; shows the selected sensor's address.
    void UpdateControls();
    // A command disabled the control that had the focus: the focus goes to
    // the controls of the task at hand (PlaceFocus, once the command has set
    // the controls), never on to "Выход".
    void FocusChanged(QWidget* aOld, QWidget* aNow);
    void PlaceFocus();
    // Rebuilds the sensor list from fDevices; the selection is lost.
    void RefreshDeviceList();
    // The search worker has ended (called on the window's thread, while the
    // worker waits): the end-of-search box, then the found sensors; or, when
    // a close was asked for meanwhile, the close.
    void SearchFinishNotify() override;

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
    void tmGetDataTimer();
    // One poll cycle; queued by tmGetDataTimer so that cycles never overlap.
    void PollSelectedSensor();

protected:
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;

    void FormCreate();
    void FormShow();
    // Whether the window may close now: not while a search runs.
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();

    // The search worker's calls before each probe and after each find.
    void StepProgress() override;
    void LogFound(const TInclinometerItem& aItem) override;

    void LoadSettings();
    void SaveSettings();
    void LoadDrivers();

    // Runs a command; an error raised inside it goes to the error report and
    // the window stays usable.
    void RunCommand(const std::function<void()>& aCommand);

    // The port as the log names it: "COMn" on Windows, the path elsewhere.
    QString PortLogName() const;
    // The sensor of the selected list entry, or nullptr.
    TInclinometerItem* SelectedItem() const;
    // Selects the list entry that carries aItem.
    void SelectEntryOf(const TInclinometerItem* aItem);
    // Stops the last search worker if it still runs and deletes it once its
    // thread has ended: a worker that reported its end after the event loop
    // had stopped would never delete itself.
    void DisposeSearchWorker();

    std::unique_ptr<TComPortDeviceTransport> fTransport;
    std::unique_ptr<TInclinometerDrivers> fDrivers;
    std::unique_ptr<TInclinometerItems> fDevices;
    // The running address-range search (it frees itself when done); a search
    // is running exactly while this is set.
    TDevicesSearchThread* fSearchThread = nullptr;
    // A close was asked for while a search ran: close when it has ended.
    bool fNeedClose = false;
    // The last worker started, until it has deleted itself (it may outlive
    // fSearchThread by the moments after its last call to the window).
    QPointer<TDevicesSearchThread> fSearchWorker;

    std::unique_ptr<Ui::FormMain> ui;
    QTimer* tmGetData = nullptr;

private:
    void ConnectEvents();
    void SetUpControls();
    void FitFont();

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
    // The window is being taken apart: the worker's last calls change nothing.
    bool fDestroying = false;
};
