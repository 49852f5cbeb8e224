// What the window tests share: a recording message-box fake, a pseudo-
// terminal for "a port that opens", and a fixture that makes a window with
// its settings, drivers and ports all in temporary places.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "form_main.h"
#include "poll_panel.h"
#include "search_panel.h"
#include "message_boxes.h"

// One box as the window asked for it.
struct TShownBox {
    QString Kind;  // "Warning", "Information", "Question", "ErrorReport", "SaveFileName"
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

// Records every box and answers questions from a queue (Cancel when empty).
class TRecordingMessageBoxes final : public TMessageBoxes {
public:
    void Warning(QWidget* aParent, const QString& aCaption, const QString& aText) override;
    void Information(QWidget* aParent, const QString& aCaption, const QString& aText) override;
    QMessageBox::StandardButton Question(QWidget* aParent, const QString& aCaption, const QString& aText,
                                         QMessageBox::StandardButtons aButtons, QMessageBox::StandardButton aDefault,
                                         QMessageBox::Icon aIcon) override;
    void ErrorReport(QWidget* aParent, const QString& aText) override;
    // Records the question as a box with its caption (icon NoIcon, text the
    // filter) and answers with the next of FileNames (cancel when empty).
    QString SaveFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter, bool aAppend) override;

    std::vector<TShownBox> Shown;
    std::deque<QMessageBox::StandardButton> Answers;
    std::deque<QString> FileNames;
};

// A pseudo-terminal whose slave path opens like a serial port.
class TPseudoTerminal {
public:
    TPseudoTerminal();
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    const QString& SlavePath() const { return fSlavePath; }

private:
    int fMaster = -1;
    int fSlave = -1;
    QString fSlavePath;
};

// Puts a window's line session in a state without a line (a search that
// runs, as far as the window can tell).
struct TLineSessionProbe {
    static void SetSearching(TLineSession& aSession, bool aSearching) { aSession.fSearching = aSearching; }
};

// The window with its protected members in reach of the tests.
class TTestFormMain : public TFormMain {
public:
    using TFormMain::fEngine;
    using TFormMain::fNeedClose;
    using TFormMain::fReadings;
    using TFormMain::TFormMain;
    using TFormMain::tmGetData;

    // The line's transport, to read what the window made of it.
    const TComPortDeviceTransport& Transport() const { return fEngine->Transport(); }
    // Every command the window posted has ended and the line said so.
    bool LineAtRest() { return Session().Idle(); }
    bool Searching() { return Session().Searching(); }
    bool PortOpen() { return Session().PortOpen(); }
    // The sensors the window lists: shown anew after a change.
    const TFoundSensors& Sensors() { return Session().Sensors(); }
    void ShowSensors(TFoundSensors aSensors) {
        Session().SetSensors(std::move(aSensors));
        RefreshDeviceList();
    }
};

// A device object of no library, named as the tests like.
class TNamedDevice final : public TCustomInclinometerDevice {
public:
    explicit TNamedDevice(const std::string& aName) { fDeviceName = aName; }
};

// A range search that really runs on the window's line, held inside its
// first probe (a driver whose address query waits) until the test ends it:
// the window is searching meanwhile. At the end the probe is let go, the
// search stopped, and the window waited for until the line is at rest.
class TRunningSearch {
public:
    // Starts the search through the window's command (the port must be
    // open) and waits until its first probe is under way.
    explicit TRunningSearch(class TWindowTest& aTest);
    ~TRunningSearch();
    TRunningSearch(const TRunningSearch&) = delete;
    TRunningSearch& operator=(const TRunningSearch&) = delete;

    // Lets the probe under way (and every later one) end without an answer.
    void Release();
    // How many probes the search has begun.
    int Probes();

private:
    class THeldDevice final : public TCustomInclinometerDevice {
    public:
        THeldDevice() { fDeviceName = "Удерживаемый датчик"; }
        TCommandResult GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) override;

        std::mutex fLock;
        std::condition_variable fChanged;
        int fProbes = 0;
        bool fReleased = false;
    };

    class TWindowTest& fTest;
    THeldDevice fDevice;
};

class TWindowTest : public ::testing::Test {
protected:
    TWindowTest();
    ~TWindowTest() override;

    // The folder the window loads its drivers from: an empty one here.
    virtual std::string DriverFolder() const;

    // A window on these ports and DriverFolder(), not shown yet.
    TTestFormMain& MakeForm(std::vector<std::string> aPorts = {}, const QString& aInitialPort = {});
    // MakeForm, then the first showing.
    TTestFormMain& ShowForm(std::vector<std::string> aPorts = {}, const QString& aInitialPort = {});
    // Destroys the window, as the program's end does.
    void DestroyForm() { fForm.reset(); }

    template <class T>
    T* Control(const char* aName) const {
        T* control = fForm->findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }
    QAction* Action(const char* aName) const { return Control<QAction>(aName); }

    // The lines of the message log, newest last.
    QStringList LogLines() const;
    // The texts of the sensor list's entries, in order.
    std::vector<QString> ListEntries() const;
    // Lets the window's events through until every command it posted has
    // ended and the line is idle; false when that did not happen in time.
    bool AwaitLine(int aTimeoutMs = 60000);
    // Opens the port of the port box through the window's command and waits
    // for the line.
    void OpenPortThroughWindow(const QString& aPath);
    // A found sensor at aAddress served by a device object of no library,
    // shown in the list.
    TFoundSensor AddFoundSensor(std::uint8_t aAddress, const std::string& aDeviceName = "Тестовый датчик");
    // A found sensor at aAddress served by aDevice (which outlives the window),
    // shown in the list.
    TFoundSensor AddFoundSensor(std::uint8_t aAddress, TCustomInclinometerDevice& aDevice);
    // Makes aDevice one of the line's drivers (once); its index there.
    std::int32_t AddDriverObject(TCustomInclinometerDevice& aDevice);

    // The settings file as the window leaves it.
    QString SettingsFile() const;
    void StoreSetting(const QString& aName, const QVariant& aValue) const;

    QTemporaryDir fConfig;
    QTemporaryDir fDriverFolder;
    // Outlive the window, whose drivers and found sensors refer to them.
    std::vector<std::unique_ptr<TNamedDevice>> fNamedDevices;
    // The boxes of the newest window; they outlive it, so that what it
    // showed while it was taken apart can still be read.
    std::unique_ptr<TRecordingMessageBoxes> fRecordedBoxes;
    TRecordingMessageBoxes* fBoxes = nullptr;
    // The language of the windows MakeForm makes (their log and result
    // texts; the captions follow the installed catalogue).
    TUiLanguage fLanguage = TUiLanguage::ru;
    // The log's bound for the windows MakeForm makes.
    int fLogLineLimit = kLogLineLimit;
    // Their sysfs tty class (a fake tree), or the system's when empty.
    std::string fSysClassTtyDir;
    // Their port list and its details, when a test gives them (instead of
    // MakeForm's ports, and of the system's details).
    std::function<std::vector<std::string>()> fListPorts;
    std::function<std::vector<TSerialPortInfo>(const std::vector<std::string>&)> fDescribePorts;
    std::unique_ptr<TTestFormMain> fForm;
    // The device objects handed to the newest window's line.
    std::map<const TCustomInclinometerDevice*, std::int32_t> fLineDevices;

    friend class TRunningSearch;
};

// A fixture driver library copied into aFolder under its own file name.
void CopyFixtureDriver(const QString& aFolder, const char* aFixture);
