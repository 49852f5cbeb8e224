// The chart window showing a recording: the file's sensors in the box, its
// readings drawn (failed ones as gaps, seconds of arc as degrees), its
// skipped lines told, a file of another table refused in a box, a read
// cancelled keeping what it read, and the way back to the live readings.
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTranslator>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chart_recording.h"
#include "form_chart.h"
#include "line_format.h"
#include "line_messages.h"
#include "record_reader.h"
#include "recording_loader.h"
#include "ui_test_support.h"

namespace {

// 2026-12-16T05:33:10+03:00 in ms since the epoch.
constexpr double kFileStart = 1797388390000.0;

class ChartRecordingTest : public ::testing::Test {
protected:
    ChartRecordingTest() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        fChart.Recording()->SetMessageBoxes(&fBoxes);
        TPollReading live;
        live.fSensor.fDeviceName = "Живой";
        live.fSensor.fAddress = 9;
        live.fResultX = crOK;
        live.fResultY = crOK;
        live.fResultT = crOK;
        fChart.AddReading(live, kFileStart);
    }
    ~ChartRecordingTest() override {
        QLocale::setDefault(QLocale::c());
        for (const auto& path : fFiles) std::filesystem::remove(path);
    }
    std::string File(const std::string& aText) {
        const auto path =
            std::filesystem::temp_directory_path() /
            ("tarvel_chart_recording_" + std::to_string(::getpid()) + "_" + std::to_string(fFiles.size()) + ".csv");
        std::ofstream(path, std::ios::binary) << aText;
        fFiles.push_back(path);
        return path.string();
    }
    // Opens aPath as the button does once a file is chosen, and waits for
    // the read to end.
    void Open(const std::string& aPath) {
        QSignalSpy ended(fChart.Recording(), &TChartRecording::LoadEnded);
        ASSERT_TRUE(fChart.Recording()->Open(QString::fromStdString(aPath)));
        ASSERT_TRUE(ended.wait(20000));
    }
    QStringList SensorBox() {
        auto* box = fChart.findChild<QComboBox*>("cmbSensor");
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
    QString Label() { return fChart.findChild<QLabel*>("lblRecording")->text(); }

    TRecordingMessageBoxes fBoxes;
    TFormChart fChart;
    std::vector<std::filesystem::path> fFiles;
};

const std::string kRows =
    "2026-12-16T05:33:10.000+03:00,1,РТ40,0.5,-0.25,deg,20.5,21.5,ОК.\n"
    "2026-12-16T05:33:10.100+03:00,2,ЗЛТ,1800,-900,arcsec,19,19.5,ОК.\n"
    "2026-12-16T05:33:11.000+03:00,1,РТ40,0.75,,deg,20.5,21.5,Нет ответа от устройства.\n"
    "a line cut short\n"
    "2026-12-16T05:33:12.000+03:00,1,РТ40,,,deg,,,Нет ответа от устройства.\n"
    "2026-12-16T05:33:13.000+03:00,1,РТ40,1,-0.5,deg,20.75,21.75,ОК.\n"
    "2026-12-16T02:33:14.100Z,2,ЗЛТ,3600,-1800,arcsec,19,19.5,ОК.\n";

TEST_F(ChartRecordingTest, ShowsTheFileSensorsUntilTheLiveReadingsComeBack) {
    // The live sensor's relative view outlasts the recording.
    fChart.findChild<QPushButton*>("btnZero")->click();
    Open(File(RecordingHeader() + "\n" + kRows + "x\ny\nz\nw\n"));
    ASSERT_NE(fChart.RecordingShown(), nullptr);
    EXPECT_EQ(SensorBox(), QStringList({"РТ40, адрес 1", "ЗЛТ, адрес 2"}));
    EXPECT_FALSE(fChart.Following());
    // The whole recording in view; failed readings are gaps.
    EXPECT_EQ(fChart.VisibleSpan().fFrom, kFileStart);
    EXPECT_EQ(fChart.VisibleSpan().fTill, kFileStart + 4100);
    EXPECT_EQ(fChart.DrawnPoints(rcX),
              QList<QPointF>({{kFileStart, 0.5}, {kFileStart + 1000, 0.75}, {kFileStart + 3000, 1.0}}));
    EXPECT_EQ(fChart.DrawnPoints(rcY), QList<QPointF>({{kFileStart, -0.25}, {kFileStart + 3000, -0.5}}));
    auto* statistics = fChart.findChild<QTableWidget*>("sgStatistics");
    EXPECT_EQ(statistics->item(rcX, 0)->text(), "3");
    EXPECT_EQ(statistics->item(rcTemp1, 0)->text(), "3");
    EXPECT_EQ(
        Label(),
        QStringLiteral("Запись: %1, пропущено 5 строк").arg(QString::fromStdString(fFiles[0].filename().string())));
    EXPECT_TRUE(fBoxes.Shown.empty());

    // Seconds of arc in the file, degrees on the chart (and seconds again
    // when the window shows them).
    fChart.findChild<QComboBox*>("cmbSensor")->setCurrentIndex(1);
    EXPECT_EQ(fChart.DrawnPoints(rcX), QList<QPointF>({{kFileStart + 100, 0.5}, {kFileStart + 4100, 1.0}}));
    fChart.SetInSeconds(true);
    EXPECT_EQ(fChart.DrawnPoints(rcY).back(), QPointF(kFileStart + 4100, -1800.0));
    // The relative view takes the recording's newest reading.
    fChart.findChild<QPushButton*>("btnZero")->click();
    EXPECT_EQ(fChart.DrawnPoints(rcX).front(), QPointF(kFileStart + 100, -1800.0));

    fChart.findChild<QPushButton*>("btnLiveReadings")->click();
    EXPECT_EQ(fChart.RecordingShown(), nullptr);
    EXPECT_EQ(SensorBox(), QStringList({"Живой, адрес 9"}));
    EXPECT_TRUE(fChart.Following());
    EXPECT_TRUE(fChart.findChild<QLabel*>("lblRecording")->isHidden());
    EXPECT_TRUE(fChart.findChild<QPushButton*>("btnAbsolute")->isEnabled());
}

TEST_F(ChartRecordingTest, ZoomAndSpansReachAcrossTheWholeRecording) {
    // Three days: wider than the day kept of live readings.
    Open(File(RecordingHeader() + "\n" +
              "2026-12-16T05:33:10.000+03:00,1,РТ40,0.5,-0.25,deg,20.5,21.5,ОК.\n"
              "2026-12-19T05:33:10.000+03:00,1,РТ40,0.75,-0.5,deg,20.5,21.5,ОК.\n"));
    constexpr double kThreeDays = 3 * 86400e3;
    const auto width = [this] { return fChart.VisibleSpan().fTill - fChart.VisibleSpan().fFrom; };
    EXPECT_EQ(width(), kThreeDays);
    fChart.ZoomTime(2.0, 0.5);
    EXPECT_EQ(width(), kThreeDays) << "no wider than the recording";
    fChart.ZoomTime(0.5, 0.0);
    EXPECT_EQ(fChart.VisibleSpan().fFrom, kFileStart);
    EXPECT_EQ(width(), kThreeDays / 2);
    EXPECT_EQ(fChart.DrawnPoints(rcX), QList<QPointF>({{kFileStart, 0.5}}));
    // A span chosen: the recording's last minute.
    fChart.findChild<QComboBox*>("cmbSpan")->setCurrentIndex(0);
    EXPECT_EQ(fChart.VisibleSpan().fTill, kFileStart + kThreeDays);
    EXPECT_EQ(width(), 60e3);
    EXPECT_EQ(fChart.DrawnPoints(rcX), QList<QPointF>({{kFileStart + kThreeDays, 0.75}}));
}

TEST_F(ChartRecordingTest, FilesThatCannotBeShownAreToldInABox) {
    const std::string other = File("time,address,driver,x,y\n" + kRows);
    const std::string missing = (std::filesystem::temp_directory_path() / "tarvel_no_such_recording.csv").string();
    const std::string headerOnly = File(RecordingHeader() + "\n");
    const struct {
        std::string fPath;
        std::string fText;
    } cases[] = {
        {other, FormatLine(line_messages::kRecordNotOurs, {other, RecordingHeader()})},
        {missing, FormatLine(line_messages::kRecordReadOpenFailed, {missing, "No such file or directory"})},
        {headerOnly, "В файле " + headerOnly + " нет показаний."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fPath);
        fBoxes.Shown.clear();
        Open(c.fPath);
        ASSERT_EQ(fBoxes.Shown.size(), 1u);
        EXPECT_EQ(fBoxes.Shown[0].Kind, "Warning");
        EXPECT_EQ(fBoxes.Shown[0].Caption, QStringLiteral("Открыть запись"));
        EXPECT_EQ(fBoxes.Shown[0].Text.toStdString(), c.fText);
        EXPECT_EQ(fChart.RecordingShown(), nullptr);
        EXPECT_EQ(SensorBox(), QStringList({"Живой, адрес 9"}));
    }
}

TEST_F(ChartRecordingTest, ACancelledReadShowsWhatWasRead) {
    // A pipe stands for the file: the read takes what is written and waits
    // for more, so that "Отменить" falls in the middle of it.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tarvel_chart_recording_pipe_" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fFiles.push_back(path);
    auto* loader = fChart.Recording()->findChild<TRecordingLoader*>();
    ASSERT_NE(loader, nullptr);
    qint64 read = 0;
    QObject::connect(loader, &TRecordingLoader::Progress, loader, [&read](qint64 aBytes) { read = aBytes; });
    fChart.show();
    QSignalSpy ended(fChart.Recording(), &TChartRecording::LoadEnded);
    ASSERT_TRUE(fChart.Recording()->Open(QString::fromStdString(path.string())));
    EXPECT_TRUE(fChart.findChild<QProgressBar*>("pbRecording")->isVisible());
    EXPECT_FALSE(fChart.findChild<QPushButton*>("btnOpenRecording")->isEnabled());

    // Two and a half of the reader's blocks (1 MiB): it reads two, hands over
    // the first one's rows, and waits for the rest of the third.
    const std::string row =
        "2026-12-16T05:33:10.000+03:00,1,Инклинометр цифровой ВЕКТ РТ40,0.5,-0.25,deg,20.5,21.5,ОК.\n";
    std::string text = RecordingHeader() + "\n";
    std::size_t rows = 0;
    for (; text.size() < (5u << 19); ++rows) text += row;
    const int pipe = ::open(path.c_str(), O_WRONLY);  // once the reader has it open
    ASSERT_GE(pipe, 0);
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t wrote = ::write(pipe, text.data() + at, text.size() - at);
        ASSERT_GT(wrote, 0);
        at += std::size_t(wrote);
    }
    for (int waited = 0; read <= (1 << 20) && waited < 20000; waited += 10) QTest::qWait(10);
    EXPECT_GT(read, 1 << 20);
    fChart.findChild<QPushButton*>("btnCancelRecording")->click();
    ::close(pipe);
    ASSERT_TRUE(ended.wait(20000));

    const TRecordingStore* shown = fChart.RecordingShown();
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->Readings(), (1u << 20) / row.size() - 1);
    EXPECT_LT(shown->Readings(), rows);
    EXPECT_TRUE(Label().endsWith(QStringLiteral(", прочитана не до конца")));
    EXPECT_FALSE(fChart.findChild<QProgressBar*>("pbRecording")->isVisible());
    EXPECT_EQ(fChart.DrawnPoints(rcX), QList<QPointF>({{kFileStart, 0.5}}));
}

TEST(ChartRecordingText, SkippedLinesTakeTheNumbersForm) {
    const std::pair<unsigned long long, const char*> cases[] = {
        {1, "пропущена 1 строка"},    {21, "пропущена 21 строка"},    {3, "пропущено 3 строки"},
        {5, "пропущено 5 строк"},     {11, "пропущено 11 строк"},     {12, "пропущено 12 строк"},
        {112, "пропущено 112 строк"}, {1000, "пропущено 1000 строк"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(TChartRecording::SkippedText(count), QString::fromUtf8(text)) << count;

    // English has its plural from 2 on, 21 included.
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/tarvel_en.qm")));
    QCoreApplication::installTranslator(&english);
    const std::pair<unsigned long long, const char*> englishCases[] = {
        {1, "1 line skipped"}, {21, "21 lines skipped"}, {3, "3 lines skipped"}, {11, "11 lines skipped"}};
    for (const auto& [count, text] : englishCases)
        EXPECT_EQ(TChartRecording::SkippedText(count), QString::fromUtf8(text)) << count;
    QCoreApplication::removeTranslator(&english);
}

}  // namespace
