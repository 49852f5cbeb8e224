/*
 * Builds windows for tests and drives them without real dialogs or serial hardware. MakeForm wires
 * a window to a recorder through a forwarding object, and the helpers then act on that window
 * through its controls, actions and engine, so a window must exist before they are called. Work on
 * the line ends asynchronously, which is why the helpers that touch it wait in AwaitLine.
 * TRunningSearch instead keeps the line busy on purpose, by blocking a driver's probe on a
 * condition variable shared with the test.
 */
#include "ui_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

#include <chrono>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

void TRecordingMessageBoxes::Warning(QWidget*, const QString& aCaption, const QString& aText) {
    // Default is left out here and keeps its NoButton initialiser; only Question fills it in.
    Shown.push_back({QStringLiteral("Warning"), aCaption, aText, QMessageBox::Warning, QMessageBox::Ok});
}

void TRecordingMessageBoxes::Information(QWidget*, const QString& aCaption, const QString& aText) {
    Shown.push_back({QStringLiteral("Information"), aCaption, aText, QMessageBox::Information, QMessageBox::Ok});
}

QMessageBox::StandardButton TRecordingMessageBoxes::Question(QWidget*, const QString& aCaption, const QString& aText,
                                                             QMessageBox::StandardButtons aButtons,
                                                             QMessageBox::StandardButton aDefault,
                                                             QMessageBox::Icon aIcon) {
    Shown.push_back({QStringLiteral("Question"), aCaption, aText, aIcon, aButtons, aDefault});
    // Cancel comes back even when aButtons does not offer it, so a test has to queue its answers
    // before the window asks.
    if (Answers.empty()) return QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = Answers.front();
    Answers.pop_front();
    return answer;
}

void TRecordingMessageBoxes::ErrorReport(QWidget*, const QString& aText) {
    Shown.push_back({QStringLiteral("ErrorReport"), QString(), aText, QMessageBox::Critical, QMessageBox::Ok});
}

QString TRecordingMessageBoxes::SaveFileName(QWidget*, const QString& aCaption, const QString& aFilter, bool) {
    Shown.push_back({QStringLiteral("SaveFileName"), aCaption, aFilter, QMessageBox::NoIcon, QMessageBox::NoButton});
    if (FileNames.empty()) return QString();
    const QString name = FileNames.front();
    FileNames.pop_front();
    return name;
}

namespace {

// Hands the window's boxes to a recorder that the test keeps.
class TForwardingMessageBoxes final : public TMessageBoxes {
public:
    explicit TForwardingMessageBoxes(TMessageBoxes& aTarget) : fTarget(aTarget) {}

    void Warning(QWidget* aParent, const QString& aCaption, const QString& aText) override {
        fTarget.Warning(aParent, aCaption, aText);
    }
    void Information(QWidget* aParent, const QString& aCaption, const QString& aText) override {
        fTarget.Information(aParent, aCaption, aText);
    }
    QMessageBox::StandardButton Question(QWidget* aParent, const QString& aCaption, const QString& aText,
                                         QMessageBox::StandardButtons aButtons, QMessageBox::StandardButton aDefault,
                                         QMessageBox::Icon aIcon) override {
        return fTarget.Question(aParent, aCaption, aText, aButtons, aDefault, aIcon);
    }
    void ErrorReport(QWidget* aParent, const QString& aText) override { fTarget.ErrorReport(aParent, aText); }
    QString SaveFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter, bool aAppend) override {
        return fTarget.SaveFileName(aParent, aCaption, aFilter, aAppend);
    }

private:
    // Not owned: the options take a unique_ptr, so the window gets this forwarder while the
    // fixture keeps the recorder, which must live longer.
    TMessageBoxes& fTarget;
};

}  // namespace

TPseudoTerminal::TPseudoTerminal() {
    char name[128] = {};
    // ADD_FAILURE is used because the ASSERT macros return from the function, which a constructor
    // does not allow.
    if (openpty(&fMaster, &fSlave, name, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty failed";
    termios raw{};
    if (fSlave >= 0 && tcgetattr(fSlave, &raw) == 0) {
        // Raw mode turns off echo, line buffering and newline translation, which would otherwise
        // change the bytes passing between the two ends.
        cfmakeraw(&raw);
        tcsetattr(fSlave, TCSANOW, &raw);
    }
    fSlavePath = QString::fromLocal8Bit(name);
}

TPseudoTerminal::~TPseudoTerminal() {
    if (fSlave >= 0) close(fSlave);
    if (fMaster >= 0) close(fMaster);
}

// Counts the probe, wakes the constructor that waits for the first one, then blocks until
// fReleased is set. The wait gives up the mutex, so Probes() and Release() can take it meanwhile.
// fReleased is not reset, so later probes return at once.
TCommandResult TRunningSearch::THeldDevice::GetSensorAddress(std::uint8_t, std::uint8_t&) {
    std::unique_lock<std::mutex> guard(fLock);
    ++fProbes;
    fChanged.notify_all();
    fChanged.wait(guard, [this] { return fReleased; });
    return crNoAnswer;
}

TRunningSearch::TRunningSearch(TWindowTest& aTest) : fTest(aTest) {
    // The device is registered before the search starts, because the search has to find it among
    // the line's drivers to be held in its probe.
    fTest.AddDriverObject(fDevice);
    fTest.fForm->Search().acSearchStartExecute();
    EXPECT_TRUE(fTest.fForm->Searching()) << "the search did not start";
    std::unique_lock<std::mutex> guard(fDevice.fLock);
    // The predicate covers a probe that began before the lock was taken, as its notification would
    // already be gone; the time limit turns a search that never probes into a failure.
    EXPECT_TRUE(fDevice.fChanged.wait_for(guard, std::chrono::seconds(10), [this] { return fDevice.fProbes > 0; }))
        << "the search did not reach its first probe";
}

TRunningSearch::~TRunningSearch() {
    // Release has to come first: a probe still blocked would keep the line busy and AwaitLine
    // would run into its timeout. Waiting here also matters because fDevice is destroyed right
    // after this body.
    Release();
    if (fTest.fForm) {
        fTest.fForm->fEngine->StopSearch();
        EXPECT_TRUE(fTest.AwaitLine()) << "the search did not end";
    }
}

int TRunningSearch::Probes() {
    // The probe raises the count while the test reads it, so both sides take the lock.
    std::lock_guard<std::mutex> guard(fDevice.fLock);
    return fDevice.fProbes;
}

void TRunningSearch::Release() {
    std::lock_guard<std::mutex> guard(fDevice.fLock);
    fDevice.fReleased = true;
    fDevice.fChanged.notify_all();
}

void CopyFixtureDriver(const QString& aFolder, const char* aFixture) {
    const QString file = QString::fromUtf8(aFixture) + QStringLiteral(TARVEL_FIXTURE_SUFFIX);
    // QFile::copy does not overwrite, so copying the same fixture twice into one folder fails. The
    // ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEL_FIXTURE_DIR "/") + file, QDir(aFolder).filePath(file)))
        << file.toStdString();
}

TWindowTest::TWindowTest() {
    // Settings of this test only: QSettings' user scope points here.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fConfig.path());
}

// The window goes first, while the recorder, devices and temporary folders it uses still exist.
TWindowTest::~TWindowTest() { fForm.reset(); }

std::string TWindowTest::DriverFolder() const { return fDriverFolder.path().toStdString() + "/"; }

TTestFormMain& TWindowTest::MakeForm(std::vector<std::string> aPorts, const QString& aInitialPort) {
    // The old window is destroyed before its recorder is replaced, since its forwarder refers to
    // that recorder and may be called during destruction. The indices in fLineDevices belong to
    // the old window's engine, so they are dropped too.
    fForm.reset();
    fLineDevices.clear();
    fRecordedBoxes = std::make_unique<TRecordingMessageBoxes>();
    fBoxes = fRecordedBoxes.get();
    TFormMainOptions options;
    options.DriverFolder = DriverFolder();
    options.MessageBoxes = std::make_unique<TForwardingMessageBoxes>(*fBoxes);
    // A test's own fListPorts wins over aPorts. The lambda holds a copy of the list, as it can be
    // called after this function has returned.
    options.ListPorts = fListPorts ? fListPorts : [aPorts] { return aPorts; };
    options.DescribePorts = fDescribePorts;
    options.InitialPort = aInitialPort;
    options.LogLineLimit = fLogLineLimit;
    options.SysClassTtyDir = fSysClassTtyDir;
    options.Language = fLanguage;
    fForm = std::make_unique<TTestFormMain>(std::move(options));
    return *fForm;
}

TTestFormMain& TWindowTest::ShowForm(std::vector<std::string> aPorts, const QString& aInitialPort) {
    MakeForm(std::move(aPorts), aInitialPort);
    fForm->show();
    return *fForm;
}

QStringList TWindowTest::LogLines() const {
    // Every line ends with a line break; the text after the last is empty.
    QStringList lines = Control<QPlainTextEdit>("mmLog")->toPlainText().split(u'\n');
    EXPECT_TRUE(lines.last().isEmpty());
    // The text "a\nb\n" splits into "a", "b" and "", leaving two lines; an empty log splits into
    // one empty string and leaves none.
    lines.removeLast();
    return lines;
}

std::vector<QString> TWindowTest::ListEntries() const {
    std::vector<QString> entries;
    auto* list = Control<QListWidget>("lbDevices");
    for (int row = 0; row < list->count(); ++row) entries.push_back(list->item(row)->text());
    return entries;
}

bool TWindowTest::AwaitLine(int aTimeoutMs) {
    // qWaitFor processes events between its checks, which lets the window learn that its commands
    // ended. A window that is gone counts as at rest.
    return QTest::qWaitFor([this] { return !fForm || fForm->LineAtRest(); }, aTimeoutMs);
}

void TWindowTest::OpenPortThroughWindow(const QString& aPath) {
    Control<QComboBox>("cmbPort")->setCurrentText(aPath);
    Action("acOpenPort")->trigger();
    // This shows only that the attempt has ended; whether the port opened is for the test to check
    // with PortOpen().
    EXPECT_TRUE(AwaitLine());
}

TFoundSensor TWindowTest::AddFoundSensor(std::uint8_t aAddress, const std::string& aDeviceName) {
    // Each call makes a new object, even for a repeated name. Holding it by pointer keeps its
    // address stable when the vector grows, and fLineDevices uses that address as its key.
    fNamedDevices.push_back(std::make_unique<TNamedDevice>(aDeviceName));
    return AddFoundSensor(aAddress, *fNamedDevices.back());
}

std::int32_t TWindowTest::AddDriverObject(TCustomInclinometerDevice& aDevice) {
    EXPECT_TRUE(AwaitLine());
    // The driver count before the addition is the new object's index. With two drivers present, a
    // first device gets 2 and the next 3; passing the first again leaves its entry alone, skips
    // the engine and returns 2.
    const auto [known, added] =
        fLineDevices.emplace(&aDevice, static_cast<std::int32_t>(fForm->fEngine->DriverNames().size()));
    if (added) fForm->fEngine->AddDriverObject(aDevice);
    return known->second;
}

TFoundSensor TWindowTest::AddFoundSensor(std::uint8_t aAddress, TCustomInclinometerDevice& aDevice) {
    const TFoundSensor sensor = fForm->fEngine->AddFoundSensor(AddDriverObject(aDevice), aAddress);
    // Adding to the engine does not update the list by itself here, so the engine's whole set is
    // handed to the session and the list redrawn.
    fForm->ShowSensors(fForm->fEngine->FoundSensors());
    return sensor;
}

QString TWindowTest::SettingsFile() const { return QDir(fConfig.path()).filePath(QStringLiteral("SlopeTune.ini")); }

void TWindowTest::StoreSetting(const QString& aName, const QVariant& aValue) const {
    // The store is local, so its destructor writes pending changes to the file before this
    // function returns.
    QSettings store(SettingsFile(), QSettings::IniFormat);
    store.setValue(aName, aValue);
}
