// The window's life: the first showing, the settings it reads and writes,
// closing (also while a search runs) and destruction.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>

#include <optional>

#include "line_constants.h"
#include "ui_test_support.h"

namespace {

// Adds nothing to TWindowTest; the subclass only gives these tests a suite name of their own, so
// what they share (fForm, fBoxes, fDriverFolder, the helper calls) comes from the base.
class FormStartupTest : public TWindowTest {};

// Copies the item texts in box order, so one comparison checks count, order and wording together.
// A box without items gives an empty list, which is what the "no library" case below compares
// with.
QStringList Entries(const QComboBox* aBox) {
    QStringList entries;
    for (int i = 0; i < aBox->count(); ++i) entries << aBox->itemText(i);
    return entries;
}

}  // namespace

// The form's speed box offers what tarvel-cli takes and the line knows.
TEST_F(FormStartupTest, TheSpeedBoxOffersTheLinesSpeedsInTheirOrder) {
    // The window is made but not shown: the speeds must already be in the box at that point,
    // unlike the ports and drivers, which arrive with the first showing.
    MakeForm();
    QStringList speeds;
    // The expected list is built from the line's own table, so a speed added to, removed from or
    // moved in just one of the two places fails here.
    for (const std::uint32_t speed : kLineBaudRates) speeds << QString::number(speed);
    EXPECT_EQ(Entries(Control<QComboBox>("cmbBaudRate")), speeds);
}

// Stores settings and driver libraries first, makes the window, checks that it is still idle, then
// shows it once and checks the results of each step. The stored values all differ from the
// defaults that a first start shows (9600, 150, 500), so a setting that was not read cannot pass
// unnoticed.
TEST_F(FormStartupTest, FirstShowingListsPortsReadsSettingsLoadsDriversThenSetsControlsAndTimer) {
    // B is copied before A, yet the log and the driver box below expect A first: the order of
    // copying must not decide the order of loading.
    CopyFixtureDriver(fDriverFolder.path(), "fixture_valid_b");
    CopyFixtureDriver(fDriverFolder.path(), "fixture_valid_a");
    // This is the middle one of the three ports listed below. Without a usable stored name the
    // window picks the last listed port, so TEST2 can only come from the setting.
    StoreSetting(QStringLiteral("ComPortName"), QStringLiteral("/dev/ttyTEST2"));
    StoreSetting(QStringLiteral("ComPortBaudRate"), 19200);
    StoreSetting(QStringLiteral("ComPortTimeout"), 300);
    StoreSetting(QStringLiteral("DelayPauseRead"), 250);

    MakeForm({"/dev/ttyTEST1", "/dev/ttyTEST2", "/dev/ttyTEST3"});
    EXPECT_EQ(Control<QComboBox>("cmbPort")->count(), 0) << "nothing happens before the first showing";
    EXPECT_TRUE(LogLines().isEmpty());
    fForm->show();

    auto* port = Control<QComboBox>("cmbPort");
    EXPECT_EQ(Entries(port), QStringList({"/dev/ttyTEST1", "/dev/ttyTEST2", "/dev/ttyTEST3"}));
    EXPECT_EQ(port->currentText(), QStringLiteral("/dev/ttyTEST2")) << "settings read after the list was filled";
    EXPECT_EQ(Control<QComboBox>("cmbBaudRate")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(Control<QLineEdit>("teTimeout")->text(), QStringLiteral("300"));
    EXPECT_EQ(Control<QLineEdit>("cedDelayPauseRead")->text(), QStringLiteral("250"));

    EXPECT_EQ(LogLines(), QStringList({"Добавлен совместимый драйвер датчика \"Fixture inclinometer A\"",
                                       "Добавлен совместимый драйвер датчика \"Fixture inclinometer B\""}));
    auto* driver = Control<QComboBox>("cmbDriver");
    EXPECT_EQ(Entries(driver), QStringList({"Авто", "Fixture inclinometer A", "Fixture inclinometer B"}));
    EXPECT_EQ(driver->currentIndex(), 0);
    // Entry k is the line's driver k - 1, whose device objects hold the line's transport.
    EXPECT_EQ(fForm->fEngine->DriverNames(),
              std::vector<std::string>({"Fixture inclinometer A", "Fixture inclinometer B"}));

    // The form enables everything; the state of a closed port is made by
    // UpdateControls at the end of the showing.
    EXPECT_TRUE(Action("acOpenPort")->isEnabled());
    // The closed port is visible in what is disabled here, because these controls start out
    // enabled; if UpdateControls did not run, they would still be.
    EXPECT_FALSE(Action("acClosePort")->isEnabled());
    EXPECT_FALSE(Action("acSearchStart")->isEnabled());
    EXPECT_FALSE(Control<QListWidget>("lbDevices")->isEnabled());
    EXPECT_TRUE(fForm->tmGetData->isActive());
    EXPECT_TRUE(fBoxes->Shown.empty());

    // Later showings do nothing again.
    fForm->hide();
    // Filling the lists a second time would show up as 6 ports instead of 3 and 4 log lines
    // instead of 2.
    fForm->show();
    EXPECT_EQ(port->count(), 3);
    EXPECT_EQ(LogLines().size(), 2);
    EXPECT_EQ(fForm->fEngine->DriverNames().size(), 2u);
}

// Tells an empty driver box apart from one that offers only the automatic choice. Without a
// library file the box has no entries and index -1; once a library file is there, even one that
// refuses, "Авто" appears and is selected.
TEST_F(FormStartupTest, DriverFolderDecidesWhatTheDriverBoxOffers) {
    struct Case {
        const char* Name;
        std::vector<const char*> Fixtures;
        QStringList Entries;
    };
    const Case cases[] = {
        {"no library", {}, {}},
        {"libraries that all refuse", {"fixture_kind0", "fixture_not_a_driver", "fixture_null_object"}, {"Авто"}},
        {"one of two refuses", {"fixture_kind2", "fixture_valid_a"}, {"Авто", "Fixture inclinometer A"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        for (const char* fixture : c.Fixtures) CopyFixtureDriver(folder.path(), fixture);
        // Every folder also gets a file that is no library, so "no library" does not mean an empty
        // folder. The file must add neither a box entry nor a log line.
        QFile junk(folder.filePath(QStringLiteral("readme.txt")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.close();

        auto boxes = std::make_unique<TRecordingMessageBoxes>();
        TFormMainOptions options;
        // QTemporaryDir gives its path without a trailing separator, so one is added for the
        // option.
        options.DriverFolder = folder.path().toStdString() + "/";
        options.MessageBoxes = std::move(boxes);
        options.ListPorts = [] { return std::vector<std::string>{}; };
        // The window is built by hand because each case needs a driver folder of its own instead
        // of the fixture's fDriverFolder.
        fForm = std::make_unique<TTestFormMain>(std::move(options));
        fForm->show();

        auto* driver = Control<QComboBox>("cmbDriver");
        EXPECT_EQ(Entries(driver), c.Entries) << c.Name;
        EXPECT_EQ(driver->currentIndex(), c.Entries.isEmpty() ? -1 : 0) << c.Name;
        // "Авто" has no log line, hence one line fewer than entries: two entries give 2 - 1 = 1
        // line, and "Авто" alone gives 0. The empty box is handled apart, since 0 - 1 would ask
        // for -1 lines.
        EXPECT_EQ(LogLines().size(), c.Entries.isEmpty() ? 0 : c.Entries.size() - 1) << c.Name;
        // The window has to go before the folder does. The folder's destructor runs at the end of
        // this iteration and deletes the files from which the window's libraries were loaded,
        // while fForm itself would live on into the next one.
        fForm.reset();
    }
}

TEST_F(FormStartupTest, ADriverThatThrowsIsReportedAndTheWindowStaysUsable) {
    CopyFixtureDriver(fDriverFolder.path(), "fixture_throwing");
    ShowForm();
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("ErrorReport"));
    EXPECT_TRUE(fBoxes->Shown[0].Text.contains(QStringLiteral("fixture device cannot be made")))
        << fBoxes->Shown[0].Text.toStdString();
    EXPECT_TRUE(fForm->fEngine->DriverNames().empty());
    EXPECT_TRUE(Action("acOpenPort")->isEnabled());
    // A disabled close action and the running timer show that the first showing went on to its
    // last steps after the driver's exception, rather than being cut short by it.
    EXPECT_FALSE(Action("acClosePort")->isEnabled());
    EXPECT_TRUE(fForm->tmGetData->isActive());
}

TEST_F(FormStartupTest, DriversLoadedBeforeOneThatThrowsAreOfferedInTheDriverBox) {
    // Libraries are tried in file-name order: the valid one comes first.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEL_FIXTURE_DIR "/fixture_valid_a" TARVEL_FIXTURE_SUFFIX),
                            QDir(fDriverFolder.path()).filePath(QStringLiteral("0_first" TARVEL_FIXTURE_SUFFIX))));
    // The copy above is named 0_first, and "0" sorts before "f", so the valid library is already
    // loaded when this one throws.
    CopyFixtureDriver(fDriverFolder.path(), "fixture_throwing");
    ShowForm();
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("ErrorReport"));
    // Stops the test unless there is exactly one name, because front() on an empty vector is
    // undefined.
    ASSERT_EQ(fForm->fEngine->DriverNames().size(), 1u);
    const QString name = QString::fromStdString(fForm->fEngine->DriverNames().front());
    EXPECT_EQ(Entries(Control<QComboBox>("cmbDriver")), QStringList({QStringLiteral("Авто"), name}));
    EXPECT_EQ(Control<QComboBox>("cmbDriver")->currentIndex(), 0) << "the quick search has a driver to ask";
}

TEST_F(FormStartupTest, PortOptionChoosesThePortAndAddsItWhenMissing) {
    StoreSetting(QStringLiteral("ComPortName"), QStringLiteral("/dev/ttyTEST1"));
    ShowForm({"/dev/ttyTEST1", "/dev/ttyTEST2"}, QStringLiteral("/dev/ttyTEST2"));
    EXPECT_EQ(Control<QComboBox>("cmbPort")->currentText(), QStringLiteral("/dev/ttyTEST2"));
    // Still two entries: an option that names a listed port selects it and does not add it again.
    EXPECT_EQ(Control<QComboBox>("cmbPort")->count(), 2);

    // A second ShowForm replaces the first window. The stored name is still /dev/ttyTEST1, which
    // is in the list, so this also shows that the option wins over a usable setting.
    ShowForm({"/dev/ttyTEST1"}, QStringLiteral("/tmp/line-of-the-simulator"));
    EXPECT_EQ(Entries(Control<QComboBox>("cmbPort")), QStringList({"/dev/ttyTEST1", "/tmp/line-of-the-simulator"}));
    EXPECT_EQ(Control<QComboBox>("cmbPort")->currentText(), QStringLiteral("/tmp/line-of-the-simulator"));
}

TEST_F(FormStartupTest, FirstStartShowsDefaultsAndClosingWritesTheFourValues) {
    ShowForm({"/dev/ttyTEST1", "/dev/ttyTEST2"});
    EXPECT_EQ(Control<QComboBox>("cmbPort")->currentText(), QStringLiteral("/dev/ttyTEST2")) << "the last listed";
    EXPECT_EQ(Control<QComboBox>("cmbBaudRate")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(Control<QLineEdit>("teTimeout")->text(), QStringLiteral("150"));
    EXPECT_EQ(Control<QLineEdit>("cedDelayPauseRead")->text(), QStringLiteral("500"));
    // Showing the window writes nothing; the file first appears when the window closes.
    EXPECT_FALSE(QFile::exists(SettingsFile()));

    Control<QComboBox>("cmbBaudRate")->setCurrentText(QStringLiteral("38400"));
    Control<QLineEdit>("teTimeout")->setText(QStringLiteral("40"));
    Control<QLineEdit>("cedDelayPauseRead")->setText(QStringLiteral("120"));
    Action("acExit")->trigger();
    EXPECT_FALSE(fForm->isVisible());
    EXPECT_FALSE(fForm->tmGetData->isActive());

    const QSettings stored(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("ComPortName").toString(), QStringLiteral("/dev/ttyTEST2"));
    EXPECT_EQ(stored.value("ComPortBaudRate").toString(), QStringLiteral("38400"));
    EXPECT_EQ(stored.value("ComPortTimeout").toString(), QStringLiteral("40"));
    EXPECT_EQ(stored.value("DelayPauseRead").toString(), QStringLiteral("120"));
    EXPECT_FALSE(stored.contains("ComPortNum")) << "a device path has no port number";
}

// The exchange mode and the poll interval are kept with the port settings.
TEST_F(FormStartupTest, TheExchangeModeAndThePollIntervalAreKeptWithThePortSettings) {
    ShowForm({"/dev/ttyTEST1"});
    EXPECT_FALSE(Control<QCheckBox>("cbFastExchange")->isChecked());
    EXPECT_EQ(Control<QLineEdit>("tePollInterval")->text(), QStringLiteral("1000"));
    EXPECT_EQ(fForm->tmGetData->interval(), 1000);
    Control<QCheckBox>("cbFastExchange")->setChecked(true);
    // An interval of 0 is a valid value and must survive the round trip; it must not be taken for
    // a missing number and replaced by 1000.
    Control<QLineEdit>("tePollInterval")->setText(QStringLiteral("0"));
    fForm->close();
    {
        // The inner scope ends this reader before the second window works with the same file.
        const QSettings stored(SettingsFile(), QSettings::IniFormat);
        EXPECT_EQ(stored.value("FastExchange").toString(), QStringLiteral("1"));
        EXPECT_EQ(stored.value("PollInterval").toString(), QStringLiteral("0"));
    }

    ShowForm({"/dev/ttyTEST1"});
    EXPECT_TRUE(Control<QCheckBox>("cbFastExchange")->isChecked());
    EXPECT_EQ(Control<QLineEdit>("tePollInterval")->text(), QStringLiteral("0"));
    // The stored interval reaches the timer during the showing, with no edit of the field.
    EXPECT_EQ(fForm->tmGetData->interval(), 0);
    Control<QCheckBox>("cbFastExchange")->setChecked(false);
    Control<QLineEdit>("tePollInterval")->clear();  // no number: the stored one stays, the default paces
    // The timer falls back to the default of 1000 and does not keep the 0 it had before the field
    // was cleared. The file behaves differently: closing leaves the stored 0 as it was, as the
    // last check shows.
    EXPECT_EQ(fForm->tmGetData->interval(), 1000);
    fForm->close();
    const QSettings stored(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("FastExchange").toString(), QStringLiteral("0"));
    EXPECT_EQ(stored.value("PollInterval").toString(), QStringLiteral("0"));
}

TEST_F(FormStartupTest, StoredValuesOutsideTheListsFallBack) {
    StoreSetting(QStringLiteral("ComPortName"), QStringLiteral("/dev/ttyGONE"));
    StoreSetting(QStringLiteral("ComPortBaudRate"), 57600);
    // Read without a range check: 0 appears in the field although a search accepts only 5 to 30000
    // ms. The limit is applied when a search starts, not when settings are read.
    StoreSetting(QStringLiteral("ComPortTimeout"), 0);
    StoreSetting(QStringLiteral("DelayPauseRead"), QStringLiteral("fast"));
    ShowForm({"/dev/ttyTEST1", "/dev/ttyTEST2", "/dev/ttyTEST3"});
    EXPECT_EQ(Control<QComboBox>("cmbPort")->currentText(), QStringLiteral("/dev/ttyTEST3"));
    EXPECT_EQ(Control<QComboBox>("cmbBaudRate")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(Control<QLineEdit>("teTimeout")->text(), QStringLiteral("0")) << "shown as stored";
    EXPECT_EQ(Control<QLineEdit>("cedDelayPauseRead")->text(), QStringLiteral("500")) << "not a number: missing";
}

TEST_F(FormStartupTest, ClosingWritesOnlyWhatParsesAndNothingForNoPort) {
    StoreSetting(QStringLiteral("ComPortName"), QStringLiteral("/dev/ttyKEPT"));
    StoreSetting(QStringLiteral("ComPortTimeout"), 777);
    // No ports are listed, so nothing can be selected and closing has no name to write; the stored
    // /dev/ttyKEPT stays.
    ShowForm();
    EXPECT_EQ(Control<QComboBox>("cmbPort")->currentIndex(), -1);
    Control<QLineEdit>("teTimeout")->clear();
    fForm->close();

    const QSettings stored(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("ComPortTimeout").toString(), QStringLiteral("777"));
    EXPECT_EQ(stored.value("ComPortName").toString(), QStringLiteral("/dev/ttyKEPT"));
    // This value and the pause were not in the file before, so they come from the defaults shown.
    // Each field is written on its own: the cleared timeout does not hold back the others.
    EXPECT_EQ(stored.value("ComPortBaudRate").toString(), QStringLiteral("9600"));
    EXPECT_EQ(stored.value("DelayPauseRead").toString(), QStringLiteral("500"));
}

TEST_F(FormStartupTest, CloseDuringASearchWaitsForTheWorkerThenClosesWithoutItsMessage) {
    TPseudoTerminal line;
    ShowForm({"/dev/ttyTEST1"});
    OpenPortThroughWindow(line.SlavePath());
    // The search stays inside its first probe until Release is called, so both close() calls below
    // are sure to meet a running search.
    std::optional<TRunningSearch> search(std::in_place, *this);

    // A refused close only leaves a note in fNeedClose. The window stays visible, its timer keeps
    // running and no settings are written until the search has ended.
    EXPECT_FALSE(fForm->close());
    EXPECT_FALSE(fForm->close()) << "asking again changes nothing";
    EXPECT_TRUE(fForm->isVisible());
    EXPECT_TRUE(fForm->fNeedClose);
    EXPECT_TRUE(fForm->tmGetData->isActive());
    EXPECT_FALSE(QFile::exists(SettingsFile()));

    search->Release();  // the probe under way ends
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(search->Probes(), 1) << "no address after the one under way";
    EXPECT_FALSE(fForm->Searching());
    // Nothing calls close() again after the release: the end of the search finds fNeedClose set
    // and completes the close, this time writing the settings and stopping the timer.
    EXPECT_FALSE(fForm->isVisible());
    EXPECT_TRUE(fBoxes->Shown.empty()) << "no completion message";
    EXPECT_TRUE(QFile::exists(SettingsFile()));
    EXPECT_FALSE(fForm->tmGetData->isActive());
    search.reset();
}

TEST_F(FormStartupTest, SearchFinishShowsItsMessageAndTheFoundSensors) {
    ShowForm();
    // Only the flag is set and no worker runs, so SearchFinished can be called directly with a
    // chosen result.
    TLineSessionProbe::SetSearching(fForm->Session(), true);  // as a search leaves the window when it ends
    auto* gauge = Control<QProgressBar>("pbSearch");
    gauge->setRange(0, 10);
    // A gauge that is visible and stands at 6 of 10 makes both the hiding and the return to 0
    // observable.
    gauge->setValue(6);
    gauge->show();
    const TFoundSensor found = AddFoundSensor(3, "Датчик А");
    Control<QListWidget>("lbDevices")->clear();  // the search empties the list while it runs

    fForm->Search().SearchFinished({found});
    EXPECT_FALSE(fForm->Searching());
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("Information"));
    EXPECT_EQ(fBoxes->Shown[0].Caption, QStringLiteral("Поиск датчиков"));
    EXPECT_EQ(fBoxes->Shown[0].Text, QStringLiteral("Поиск датчиков по указанному диапазону адресов завершён."));
    EXPECT_TRUE(gauge->isHidden());
    EXPECT_EQ(gauge->value(), 0);
    // Guards the next line, since item(0) returns null for an empty list.
    ASSERT_EQ(Control<QListWidget>("lbDevices")->count(), 1);
    EXPECT_EQ(Control<QListWidget>("lbDevices")->item(0)->text(), QStringLiteral("#3 - Датчик А"));
    EXPECT_TRUE(fForm->isVisible());
}

TEST_F(FormStartupTest, DestroyingTheWindowFreesSensorsDriversAndThenThePort) {
    QTemporaryDir events;
    const QString eventFile = events.filePath(QStringLiteral("events.log"));
    // The fixture library writes its events to the file named here. The variable must stay set
    // until DestroyForm has returned, because the destroy and unload events arise during that
    // call.
    qputenv("TARVEL_FIXTURE_LOG", eventFile.toUtf8());
    CopyFixtureDriver(fDriverFolder.path(), "fixture_valid_a");
    TPseudoTerminal line;
    ShowForm();
    OpenPortThroughWindow(line.SlavePath());
    ASSERT_TRUE(fForm->Transport().PortOpened());

    DestroyForm();  // under the sanitizers, any use of a freed object fails here
    qunsetenv("TARVEL_FIXTURE_LOG");

    QFile log(eventFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Exactly one of each: 0 would mean the device object or the library was left behind, 2 that
    // it was let go twice.
    EXPECT_EQ(lines.count(QStringLiteral("fixture_valid_a destroy")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("fixture_valid_a unload")), 1);

    // The pseudo-terminal is still alive here, so the same path can be opened again by a transport
    // that has nothing to do with the window.
    TComPortDeviceTransport again;
    EXPECT_TRUE(again.OpenPort(line.SlavePath().toStdString(), 9600, 100)) << "the window let the port go";
}
