// Polling the selected sensor: what a cycle asks, shows and logs for each
// outcome, and how the timer drives cycles one at a time.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "reading_store.h"
#include "record_reader.h"
#include "ui_test_support.h"

namespace {

constexpr int kCycleEndMs = 10000;

// Answers each reading as the test says and notes what was asked.
class TScriptedDevice final : public TCustomInclinometerDevice {
public:
    TScriptedDevice() { fDeviceName = "Датчик-М"; }

    TCommandResult GetSensorAngleX(std::uint8_t aAddress, double& aAngleX) override {
        return Answer(QStringLiteral("X%1").arg(aAddress), fAngleXResult, fAngleX, aAngleX);
    }
    TCommandResult GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) override {
        if (fThrowOnY) throw std::runtime_error("сбой драйвера");
        return Answer(QStringLiteral("Y%1").arg(aAddress), fAngleYResult, fAngleY, aAngleY);
    }
    TCommandResult GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) override {
        const TCommandResult result = Answer(QStringLiteral("T%1").arg(aAddress), fTempResult, fTemp1, aTempX);
        if (result == crOK) aTempY = fTemp2;
        return result;
    }

    TCommandResult fAngleXResult = crOK;
    TCommandResult fAngleYResult = crOK;
    TCommandResult fTempResult = crOK;
    double fAngleX = 0.5;
    double fAngleY = -1.25;
    double fTemp1 = 21.125;  // exact in binary: a true half at the second decimal
    double fTemp2 = 23.5;
    bool fThrowOnY = false;
    std::function<void()> fOnCall;
    QStringList fCalls;
    // The calls so far, from a thread that does not wait for the line: they
    // are made on the line's thread.
    QStringList Calls() const {
        std::lock_guard<std::mutex> guard(fCallsLock);
        return fCalls;
    }

private:
    mutable std::mutex fCallsLock;

    TCommandResult Answer(const QString& aCall, TCommandResult aResult, double aValue, double& aOut) {
        {
            std::lock_guard<std::mutex> guard(fCallsLock);
            fCalls.push_back(aCall);
        }
        if (fOnCall) fOnCall();
        if (aResult == crOK) aOut = aValue;
        return aResult;
    }
};

class FormPollTest : public TWindowTest {
protected:
    FormPollTest() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~FormPollTest() override { QLocale::setDefault(QLocale::c()); }

    // The window with the port open, the scripted sensor at address 5
    // selected and polling switched on; the fields hold "было" (was).
    void ReadyToPoll() {
        ShowForm();
        OpenPortThroughWindow(fLine.SlavePath());
        AddFoundSensor(5, fDevice);
        Control<QListWidget>("lbDevices")->setCurrentRow(0);
        Control<QCheckBox>("cbRequest")->setChecked(true);
        for (const char* field : {"teAngleX", "teAngleY", "teTemp1", "teTemp2"})
            Control<QLineEdit>(field)->setText(QStringLiteral("было"));
        Action("acClearLog")->trigger();
    }

    QStringList Fields() const {
        QStringList texts;
        for (const char* field : {"teAngleX", "teAngleY", "teTemp1", "teTemp2"})
            texts.push_back(Control<QLineEdit>(field)->text());
        return texts;
    }

    TPseudoTerminal fLine;
    TScriptedDevice fDevice;  // outlives the window
};

}  // namespace

TEST_F(FormPollTest, ACycleShowsAndLogsEachOutcomeOfItsReadings) {
    const QString noAnswer = QStringLiteral("Нет ответа от устройства.");
    const QString wrongAnswer = QStringLiteral("Неверный ответ от устройства.");
    const QString tempsLine = QStringLiteral("Успешно считано у датчика #5 значения температур (X/Y): 21,13/23,50.");
    struct Case {
        const char* Name;
        TCommandResult X, Y, T;
        bool Seconds;
        QStringList Lines;
        QStringList Fields;  // X, Y, temperature 1, temperature 2
    };
    const Case cases[] = {
        {"both angles, degrees",
         crOK,
         crOK,
         crOK,
         false,
         {"Датчик Датчик-М #5. Углы (X/Y): 0,50 / -1,25", tempsLine},
         {"0,5", "-1,25", "21,12", "23,5"}},
        {"both angles, seconds of arc",
         crOK,
         crOK,
         crOK,
         true,
         {"Датчик Датчик-М #5. Углы (X/Y): 1800,00 / -4500,00", tempsLine},
         {"1800", "-4500", "21,12", "23,5"}},
        {"Y fails",
         crOK,
         crNoAnswer,
         crOK,
         true,
         {"Датчик Датчик-М #5. Угол по оси X: 1800,00",
          "Датчик Датчик-М #5. Ошибка определения угла по оси Y. " + noAnswer, tempsLine},
         {"1800", "было", "21,12", "23,5"}},
        {"X fails",
         crIncorrectAnswer,
         crOK,
         crOK,
         false,
         {"Датчик Датчик-М #5. Угол по оси Y: -1,25",
          "Датчик Датчик-М #5. Ошибка определения угла по оси X. " + wrongAnswer, tempsLine},
         {"было", "-1,25", "21,12", "23,5"}},
        {"both fail, and the temperatures",
         crNoAnswer,
         crIncorrectAnswer,
         crNoAnswer,
         false,
         {"Датчик Датчик-М #5. Ошибка определения угла по оси X. " + noAnswer,
          "Датчик Датчик-М #5. Ошибка определения угла по оси Y. " + wrongAnswer,
          "Ошибка считывания у датчика #5 значения температур. " + noAnswer},
         {"было", "было", "было", "было"}},
        {"a result no driver should give counts as an internal error",
         crOK,
         static_cast<TCommandResult>(200),
         crOK,
         false,
         {"Датчик Датчик-М #5. Угол по оси X: 0,50",
          QStringLiteral("Датчик Датчик-М #5. Ошибка определения угла по оси Y. Внутренная ошибка."), tempsLine},
         {"0,5", "было", "21,12", "23,5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fDevice.fAngleXResult = c.X;
        fDevice.fAngleYResult = c.Y;
        fDevice.fTempResult = c.T;
        fDevice.fCalls.clear();
        ReadyToPoll();
        Control<QRadioButton>(c.Seconds ? "rgUnitsSeconds" : "rgUnitsDegrees")->setChecked(true);

        fForm->Poll().PollSelectedSensor();
        ASSERT_TRUE(AwaitLine());
        EXPECT_EQ(fDevice.fCalls, QStringList({"X5", "Y5", "T5"}));
        EXPECT_EQ(LogLines(), c.Lines);
        EXPECT_EQ(Fields(), c.Fields);
        EXPECT_TRUE(fBoxes->Shown.empty());
        DestroyForm();
    }
}

TEST_F(FormPollTest, NothingIsAskedUnlessPollingIsOnThePortOpenAndASensorSelected) {
    struct Case {
        const char* Name;
        std::function<void()> Spoil;
    };
    const Case cases[] = {
        {"polling off", [this] { Control<QCheckBox>("cbRequest")->setChecked(false); }},
        {"port closed",
         [this] {
             Action("acClosePort")->trigger();
             ASSERT_TRUE(AwaitLine());
         }},
        {"no sensor selected", [this] { Control<QListWidget>("lbDevices")->clearSelection(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ReadyToPoll();
        c.Spoil();
        Action("acClearLog")->trigger();
        fDevice.fCalls.clear();
        fForm->tmGetData->stop();

        fForm->Poll().PollSelectedSensor();
        ASSERT_TRUE(AwaitLine());
        EXPECT_TRUE(fDevice.fCalls.isEmpty());
        EXPECT_TRUE(LogLines().isEmpty());
        EXPECT_TRUE(fForm->tmGetData->isActive()) << "the timer keeps ticking";
        DestroyForm();
    }
}

TEST_F(FormPollTest, TheTimerIsOffFromItsTickToTheCycleEndAndOnAgainEvenAfterAnError) {
    ReadyToPoll();
    QList<bool> timerDuringCalls;
    fDevice.fOnCall = [this, &timerDuringCalls] { timerDuringCalls.push_back(fForm->tmGetData->isActive()); };
    fDevice.fThrowOnY = true;

    fForm->Poll().tmGetDataTimer();  // as the tick does
    EXPECT_FALSE(fForm->tmGetData->isActive());
    EXPECT_TRUE(fDevice.fCalls.isEmpty()) << "the cycle is posted, not run inside the tick";

    ASSERT_TRUE(QTest::qWaitFor([this] { return fForm->tmGetData->isActive(); }, kCycleEndMs));
    EXPECT_EQ(fDevice.fCalls, QStringList({"X5"}));
    EXPECT_EQ(timerDuringCalls, QList<bool>({false}));
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("ErrorReport"));
    EXPECT_EQ(fBoxes->Shown[0].Text, QStringLiteral("сбой драйвера"));
    EXPECT_EQ(fForm->tmGetData->interval(), 1000);
}

// "Интервал опроса (мс)" is the pause from the end of one cycle to the next;
// with 0 the next cycle follows at once, and while nothing is polled the
// timer does not spin but looks again a little later.
TEST_F(FormPollTest, ThePollIntervalPacesTheCyclesAndZeroRunsThemBackToBack) {
    ReadyToPoll();
    Control<QLineEdit>("tePollInterval")->setText(QStringLiteral("250"));
    EXPECT_EQ(fForm->tmGetData->interval(), 250);
    Control<QLineEdit>("tePollInterval")->setText(QStringLiteral("0"));
    EXPECT_EQ(fForm->tmGetData->interval(), 0);
    fForm->tmGetData->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return fDevice.Calls().size() >= 9; }, kCycleEndMs));
    EXPECT_EQ(fDevice.Calls().mid(0, 9), QStringList({"X5", "Y5", "T5", "X5", "Y5", "T5", "X5", "Y5", "T5"}));

    Control<QCheckBox>("cbRequest")->setChecked(false);
    ASSERT_TRUE(AwaitLine());
    QSignalSpy ticks(fForm->tmGetData, &QTimer::timeout);
    QTest::qWait(500);
    EXPECT_LT(ticks.count(), 50) << "the timer spins while nothing is polled";
    const qsizetype asked = fDevice.Calls().size();
    Control<QCheckBox>("cbRequest")->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([this, asked] { return fDevice.Calls().size() >= asked + 3; }, kCycleEndMs))
        << "polling picks up again";
}

// A tick just before the window closes has already posted its cycle: the
// program must end at once, not after one more exchange with the sensor.
TEST_F(FormPollTest, ACyclePostedBeforeTheWindowClosedDoesNotRun) {
    ReadyToPoll();
    fForm->Poll().tmGetDataTimer();
    fForm->close();
    QCoreApplication::sendPostedEvents(fForm.get(), QEvent::MetaCall);
    EXPECT_TRUE(fDevice.fCalls.isEmpty());
    EXPECT_FALSE(fForm->tmGetData->isActive());
}

// The window never waits on the line: while a reading hangs (a slow line,
// a long delay before read), the window's thread goes on with its events,
// and the cycle's lines come when the reading does.
TEST_F(FormPollTest, TheWindowGoesOnWhileAReadingIsUnderWay) {
    ReadyToPoll();
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    fDevice.fOnCall = [&] {
        std::unique_lock<std::mutex> guard(lock);
        if (released) return;
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    };

    fForm->Poll().tmGetDataTimer();  // as the tick does
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return entered;
        },
        10000));
    // The X reading hangs on the line's thread; this one handles a key, a
    // command and a timer meanwhile.
    bool ticked = false;
    QTimer::singleShot(0, fForm.get(), [&ticked] { ticked = true; });
    QTest::keyClicks(Control<QLineEdit>("teAddressNew"), QStringLiteral("17"));
    Action("acClearLog")->trigger();
    fForm->Log(QStringLiteral("во время опроса"));
    EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 5000));
    EXPECT_EQ(Control<QLineEdit>("teAddressNew")->text(), QStringLiteral("17"));
    EXPECT_EQ(LogLines(), QStringList({"во время опроса"}));
    EXPECT_FALSE(fForm->tmGetData->isActive()) << "the next cycle waits for this one";

    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(fDevice.fCalls, QStringList({"X5", "Y5", "T5"}));
    EXPECT_EQ(LogLines().size(), 3) << "the cycle's two lines follow";
    EXPECT_TRUE(fForm->tmGetData->isActive());
}

TEST_F(FormPollTest, RecordingAppendsEachCycleOfEverySensorInTheUnitsShownAndFailsAloneWhilePollingGoesOn) {
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("показания.csv"));
    const QString header = QStringLiteral("time,address,driver,x,y,units,temp1,temp2,result\n");
    const QRegularExpression time(QStringLiteral(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})"));
    const auto fileText = [&](const QString& aFile) {
        QFile opened(aFile);
        opened.open(QIODevice::ReadOnly);
        return QString::fromUtf8(opened.readAll()).replace(time, QStringLiteral("TIME"));
    };
    ReadyToPoll();
    QCheckBox* record = Control<QCheckBox>("cbRecord");

    // Cancelled: nothing recorded, nothing said.
    record->click();
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("SaveFileName"));
    EXPECT_EQ(fBoxes->Shown[0].Caption, QStringLiteral("Записывать показания в файл"));
    EXPECT_FALSE(record->isChecked());
    EXPECT_TRUE(LogLines().isEmpty());

    fBoxes->FileNames = {file};
    record->click();
    EXPECT_TRUE(record->isChecked());
    EXPECT_EQ(record->toolTip(), file);
    EXPECT_EQ(LogLines(), QStringList({"Запись показаний в файл " + file + " начата."}));
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    Control<QRadioButton>("rgUnitsSeconds")->setChecked(true);
    fDevice.fAngleYResult = crNoAnswer;
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    const QString ok = QStringLiteral("TIME,5,Датчик-М,0.5,-1.25,deg,21.12,23.5,ОК.\n");
    const QString failedY = QStringLiteral("TIME,5,Датчик-М,1800,,arcsec,21.12,23.5,Нет ответа от устройства.\n");
    EXPECT_EQ(fileText(file), header + ok + failedY);

    // Every found sensor in turn, a row each.
    fDevice.fAngleYResult = crOK;
    Control<QRadioButton>("rgUnitsDegrees")->setChecked(true);
    AddFoundSensor(6, fDevice);
    Control<QCheckBox>("cbRequestAll")->setChecked(true);
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(fileText(file),
              header + ok + failedY + ok + QString(ok).replace(QStringLiteral(",5,"), QStringLiteral(",6,")));
    Control<QCheckBox>("cbRequestAll")->setChecked(false);
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    Control<QCheckBox>("cbRequest")->setChecked(true);

    // Off: the file is closed and grows no more.
    Action("acClearLog")->trigger();
    record->click();
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ(LogLines(), QStringList({"Запись показаний в файл " + file + " остановлена."}));
    const QString before = fileText(file);
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(fileText(file), before);

    // Files it cannot write: said in the log, the box stays off, polling goes on.
    const QString other = folder.filePath(QStringLiteral("other.csv"));
    {
        QFile table(other);
        table.open(QIODevice::WriteOnly);
        table.write("address,type\n5,X\n");
    }
    const QString missing = folder.filePath(QStringLiteral("нет/a.csv"));
    const struct {
        QString File;
        QString Line;
    } failures[] = {
        {other, "Файл " + other + " содержит другую таблицу (первая строка не \"" + header.chopped(1) +
                    "\"): показания в него не записываются, выберите другой файл."},
        {QStringLiteral("/dev/full"),
         "Не удалось начать запись показаний в файл /dev/full: " + QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {missing,
         "Не удалось начать запись показаний в файл " + missing + ": " + QString::fromLocal8Bit(std::strerror(ENOENT))},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.File.toStdString());
        Action("acClearLog")->trigger();
        fBoxes->FileNames = {f.File};
        record->click();
        EXPECT_FALSE(record->isChecked());
        EXPECT_EQ(LogLines(), QStringList({f.Line}));
        fForm->Poll().PollSelectedSensor();
        ASSERT_TRUE(AwaitLine());
        EXPECT_EQ(LogLines().size(), 3);  // the cycle's lines follow
    }
    EXPECT_EQ(fileText(other), QStringLiteral("address,type\n5,X\n"));
}

// A reading's time, in the recording and in the live store the chart and
// the levelling window show, is the instant its cycle began, not the one
// its reading reached the window: a recording opened in the chart lines up
// with the live trace. The row tells it in the local zone (here five hours
// and three quarters east of UTC, a POSIX rule), to the millisecond.
TEST_F(FormPollTest, TheRecordingAndTheLiveStoreStampAReadingByItsCyclesStart) {
    using namespace std::chrono;
    const char* const zone = std::getenv("TZ");
    const std::optional<std::string> zoneBefore = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "<+0545>-05:45", 1);
    ::tzset();
    const auto restoreZone = qScopeGuard([&zoneBefore] {
        if (zoneBefore)
            ::setenv("TZ", zoneBefore->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    });
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("показания.csv"));
    ReadyToPoll();
    fBoxes->FileNames = {file};
    Control<QCheckBox>("cbRecord")->click();
    ASSERT_TRUE(Control<QCheckBox>("cbRecord")->isChecked());
    // Each of the cycle's three readings takes a while: the reading reaches
    // the window well after its cycle began.
    constexpr milliseconds kEachCall{60};
    fDevice.fOnCall = [kEachCall] { std::this_thread::sleep_for(kEachCall); };

    const system_clock::time_point before = system_clock::now();
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    const system_clock::time_point after = system_clock::now();
    fDevice.fOnCall = nullptr;

    QFile recorded(file);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(recorded.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << "the header and the cycle's row";
    const std::string time = rows[1].section(u',', 0, 0).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}\+05:45$)"))
                    .match(QString::fromStdString(time))
                    .hasMatch())
        << time;
    const std::optional<TRecordTime> began = ParseIsoTime(time, twoRefused);
    ASSERT_TRUE(began) << time;
    EXPECT_GE(*began, floor<milliseconds>(before));
    EXPECT_LE(*began + 3 * kEachCall, after) << "the cycle's start, not the row's writing";

    const TReadingSeries* series = fForm->fReadings->Find({"Датчик-М", 5});
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->Size(), 1u);
    EXPECT_EQ(series->Back().fTime, double(began->time_since_epoch().count()))
        << "the live store's time is the recording's";
}

TEST_F(FormPollTest, ARowThatCannotBeWrittenEndsTheRecordingAndPollingGoesOn) {
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("показания.csv"));
    ReadyToPoll();
    fBoxes->FileNames = {file};
    QCheckBox* record = Control<QCheckBox>("cbRecord");
    record->click();
    ASSERT_TRUE(record->isChecked());
    Action("acClearLog")->trigger();

    // The file may not grow: the row fails as on a full disk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(QFileInfo(file).size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    fForm->Poll().PollSelectedSensor();
    const bool ended = AwaitLine();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ(LogLines(), QStringList({"Не удалось записать показания в файл " + file + ": " +
                                           QString::fromLocal8Bit(std::strerror(EFBIG)) +
                                           ". Запись остановлена, опрос продолжается.",
                                       "Датчик Датчик-М #5. Углы (X/Y): 0,50 / -1,25",
                                       "Успешно считано у датчика #5 значения температур (X/Y): 21,13/23,50."}));
    EXPECT_EQ(fBoxes->Shown.size(), 1u);  // the file's choice alone
    EXPECT_EQ(QFileInfo(file).size(), none.rlim_cur);
}
