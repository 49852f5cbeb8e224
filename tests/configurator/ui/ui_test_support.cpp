#include "ui_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

void TRecordingMessageBoxes::Warning(QWidget*, const QString& aCaption, const QString& aText)
{
    Shown.push_back({QStringLiteral("Warning"), aCaption, aText, QMessageBox::Warning, QMessageBox::Ok});
}

void TRecordingMessageBoxes::Information(QWidget*, const QString& aCaption, const QString& aText)
{
    Shown.push_back({QStringLiteral("Information"), aCaption, aText, QMessageBox::Information, QMessageBox::Ok});
}

QMessageBox::StandardButton TRecordingMessageBoxes::Question(QWidget*, const QString& aCaption,
                                                             const QString& aText,
                                                             QMessageBox::StandardButtons aButtons,
                                                             QMessageBox::StandardButton aDefault,
                                                             QMessageBox::Icon aIcon)
{
    Shown.push_back({QStringLiteral("Question"), aCaption, aText, aIcon, aButtons, aDefault});
    if (Answers.empty())
        return QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = Answers.front();
    Answers.pop_front();
    return answer;
}

void TRecordingMessageBoxes::ErrorReport(QWidget*, const QString& aText)
{
    Shown.push_back({QStringLiteral("ErrorReport"), QString(), aText, QMessageBox::Critical, QMessageBox::Ok});
}

namespace {

// Hands the window's boxes to a recorder that the test keeps.
class TForwardingMessageBoxes final : public TMessageBoxes {
public:
    explicit TForwardingMessageBoxes(TMessageBoxes& aTarget) : fTarget(aTarget) {}

    void Warning(QWidget* aParent, const QString& aCaption, const QString& aText) override
    {
        fTarget.Warning(aParent, aCaption, aText);
    }
    void Information(QWidget* aParent, const QString& aCaption, const QString& aText) override
    {
        fTarget.Information(aParent, aCaption, aText);
    }
    QMessageBox::StandardButton Question(QWidget* aParent, const QString& aCaption, const QString& aText,
                                         QMessageBox::StandardButtons aButtons,
                                         QMessageBox::StandardButton aDefault, QMessageBox::Icon aIcon) override
    {
        return fTarget.Question(aParent, aCaption, aText, aButtons, aDefault, aIcon);
    }
    void ErrorReport(QWidget* aParent, const QString& aText) override { fTarget.ErrorReport(aParent, aText); }

private:
    TMessageBoxes& fTarget;
};

}  // namespace

TPseudoTerminal::TPseudoTerminal()
{
    char name[128] = {};
    if (openpty(&fMaster, &fSlave, name, nullptr, nullptr) != 0)
        ADD_FAILURE() << "openpty failed";
    termios raw{};
    if (fSlave >= 0 && tcgetattr(fSlave, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(fSlave, TCSANOW, &raw);
    }
    fSlavePath = QString::fromLocal8Bit(name);
}

TPseudoTerminal::~TPseudoTerminal()
{
    if (fSlave >= 0)
        close(fSlave);
    if (fMaster >= 0)
        close(fMaster);
}

TRunningSearch::TRunningSearch(TTestFormMain& aForm)
    : fWorker(new TDevicesSearchThread(*aForm.fDrivers, *aForm.fDevices, -1, 1, 255, fHost))
{
    fWorker->start();
}

TRunningSearch::~TRunningSearch()
{
    if (fWorker.isNull())
        return;
    fWorker->Terminate();
    EXPECT_TRUE(QTest::qWaitFor([this] { return fWorker.isNull(); }, 10000)) << "the worker did not end";
}

void CopyFixtureDriver(const QString& aFolder, const char* aFixture)
{
    const QString file = QString::fromUtf8(aFixture) + QStringLiteral(TARVEL_FIXTURE_SUFFIX);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEL_FIXTURE_DIR "/") + file, QDir(aFolder).filePath(file)))
        << file.toStdString();
}

TWindowTest::TWindowTest()
{
    // Settings of this test only: QSettings' user scope points here.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fConfig.path());
}

TWindowTest::~TWindowTest()
{
    fForm.reset();
}

std::string TWindowTest::DriverFolder() const
{
    return fDriverFolder.path().toStdString() + "/";
}

TTestFormMain& TWindowTest::MakeForm(std::vector<std::string> aPorts, const QString& aInitialPort)
{
    fForm.reset();
    fRecordedBoxes = std::make_unique<TRecordingMessageBoxes>();
    fBoxes = fRecordedBoxes.get();
    TFormMainOptions options;
    options.DriverFolder = DriverFolder();
    options.MessageBoxes = std::make_unique<TForwardingMessageBoxes>(*fBoxes);
    options.ListPorts = [aPorts] { return aPorts; };
    options.InitialPort = aInitialPort;
    fForm = std::make_unique<TTestFormMain>(std::move(options));
    return *fForm;
}

TTestFormMain& TWindowTest::ShowForm(std::vector<std::string> aPorts, const QString& aInitialPort)
{
    MakeForm(std::move(aPorts), aInitialPort);
    fForm->show();
    return *fForm;
}

QStringList TWindowTest::LogLines() const
{
    // Every line ends with a line break; the text after the last is empty.
    QStringList lines = Control<QPlainTextEdit>("mmLog")->toPlainText().split(u'\n');
    EXPECT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    return lines;
}

std::vector<QString> TWindowTest::ListEntries() const
{
    std::vector<QString> entries;
    auto* list = Control<QListWidget>("lbDevices");
    for (int row = 0; row < list->count(); ++row)
        entries.push_back(list->item(row)->text());
    return entries;
}

void TWindowTest::OpenPortThroughWindow(const QString& aPath)
{
    Control<QComboBox>("cmbPort")->setCurrentText(aPath);
    Action("acOpenPort")->trigger();
}

TInclinometerItem* TWindowTest::AddFoundSensor(std::uint8_t aAddress, const std::string& aDeviceName)
{
    fNamedDevices.push_back(std::make_unique<TNamedDevice>(aDeviceName));
    return AddFoundSensor(aAddress, *fNamedDevices.back());
}

TInclinometerItem* TWindowTest::AddFoundSensor(std::uint8_t aAddress, TCustomInclinometerDevice& aDevice)
{
    auto* driver = new TInclinometerDriver(kInvalidLibHandle, &aDevice, fForm->fTransport.get());
    fForm->fDrivers->Add(driver);
    auto* item = new TInclinometerItem(aAddress, driver);
    fForm->fDevices->Add(item);
    fForm->RefreshDeviceList();
    return item;
}

QString TWindowTest::SettingsFile() const
{
    return QDir(fConfig.path()).filePath(QStringLiteral("SlopeTune.ini"));
}

void TWindowTest::StoreSetting(const QString& aName, const QVariant& aValue) const
{
    QSettings store(SettingsFile(), QSettings::IniFormat);
    store.setValue(aName, aValue);
}
