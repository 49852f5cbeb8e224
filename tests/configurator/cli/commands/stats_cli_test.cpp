// tarvel-cli stats as a program: a recording with known values (two
// sensors in different UTC offsets, seconds of arc in one row, failed
// readings, a row cut short at the end) summed up in each format and span,
// and the files and usages it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

const std::string kRecording =
    "time,address,driver,x,y,units,temp1,temp2,result\n"
    "2026-12-16T10:00:00.000+03:00,1,ВЕКТ РТ40,1,-1,deg,20,30,ОК.\n"
    "2026-12-16T02:00:00.000-05:00,2,ЗЛТ,10,1,deg,20,25,ОК.\n"
    "2026-12-16T02:00:00.500-05:00,3,ЗЛТ,,,deg,,,Нет ответа от устройства.\n"
    "2026-12-16T10:00:01.000+03:00,1,ВЕКТ РТ40,2,-1,deg,21,30,ОК.\n"
    "2026-12-16T02:00:01.000-05:00,2,ЗЛТ,72000,10800,arcsec,20,25,ОК.\n"
    "2026-12-16T10:00:02.000+03:00,1,ВЕКТ РТ40,3,-1,deg,22,30,ОК.\n"
    "2026-12-16T02:00:02.000-05:00,2,ЗЛТ,,,deg,,,Нет ответа от устройства.\n"
    "2026-12-16T10:00:03.000+03:00,1,ВЕКТ РТ40,4,-1,deg,23,30,ОК.\n"
    "2026-12-16T10:00:04.000+03:00,1,ВЕКТ РТ4";

const std::string kSkipped = "Пропущено строк: 1 (не разобраны).\n";

class StatsCli : public ::testing::Test {
protected:
    void SetUp() override {
        fDir = std::filesystem::temp_directory_path() / ("tarvel_stats_cli_" + std::to_string(::getpid()));
        std::filesystem::create_directories(fDir);
        fFile = Write("recording.csv", kRecording);
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    std::string Write(const std::string& aName, const std::string& aText) {
        const std::filesystem::path path = fDir / aName;
        std::ofstream(path, std::ios::binary) << aText;
        return path.string();
    }

    std::filesystem::path fDir;
    std::string fFile;
};

std::vector<std::string> Tokens(const std::string& aLine) {
    std::istringstream in(aLine);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

TEST_F(StatsCli, SumsUpEachSensorAndQuantityInTheFilesUnits) {
    const TCliResult csv = RunCli({"stats", fFile, "--format", "csv"});
    EXPECT_EQ(csv.fExit, 0);
    EXPECT_EQ(csv.fErr, kSkipped);
    // Sensor 2's second row is in seconds of arc: 20 and 3 degrees.
    EXPECT_EQ(csv.fOut,
              "address,driver,quantity,count,mean,stddev,min,max,peak_to_peak\n"
              "1,ВЕКТ РТ40,x,4,2.5,1.29099444873581,1,4,3\n"
              "1,ВЕКТ РТ40,y,4,-1,0,-1,-1,0\n"
              "1,ВЕКТ РТ40,temp1,4,21.5,1.29099444873581,20,23,3\n"
              "1,ВЕКТ РТ40,temp2,4,30,0,30,30,0\n"
              "2,ЗЛТ,x,2,15,7.07106781186548,10,20,10\n"
              "2,ЗЛТ,y,2,2,1.4142135623731,1,3,2\n"
              "2,ЗЛТ,temp1,2,20,0,20,20,0\n"
              "2,ЗЛТ,temp2,2,25,0,25,25,0\n"
              "3,ЗЛТ,x,0,,,,,\n"
              "3,ЗЛТ,y,0,,,,,\n"
              "3,ЗЛТ,temp1,0,,,,,\n"
              "3,ЗЛТ,temp2,0,,,,,\n");

    const TCliResult json = RunCli({"stats", fFile, "--format=json", "--address", "3"});
    EXPECT_EQ(json.fExit, 0);
    std::istringstream lines(json.fOut);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line,
              "{\"address\":3,\"driver\":\"ЗЛТ\",\"quantity\":\"x\",\"count\":0,\"mean\":null,\"stddev\":null,"
              "\"min\":null,\"max\":null,\"peak_to_peak\":null}");
    int more = 0;
    while (std::getline(lines, line)) ++more;
    EXPECT_EQ(more, 3);

    const TCliResult text = RunCli({"stats", fFile, "--address", "2"});
    EXPECT_EQ(text.fExit, 0);
    std::istringstream rows(text.fOut);
    std::vector<std::vector<std::string>> table;
    while (std::getline(rows, line)) table.push_back(Tokens(line));
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0], (std::vector<std::string>{"address", "driver", "quantity", "count", "mean", "stddev", "min",
                                                  "max", "peak_to_peak"}));
    EXPECT_EQ(table[1], (std::vector<std::string>{"2", "ЗЛТ", "x", "2", "15", "7.07106781186548", "10", "20", "10"}));
}

TEST_F(StatsCli, TakesTheSpanAndTheSensorAsked) {
    const struct {
        std::vector<std::string> fOptions;
        std::vector<std::string> fEnvironment;
        std::string fOut;  // the CSV's rows of x
    } cases[] = {
        // [07:00:01Z, 07:00:02Z], both ends included, in any offset.
        {{"--from", "2026-12-16T10:00:01+03:00", "--to", "2026-12-16T07:00:02Z"},
         {},
         "1,ВЕКТ РТ40,x,2,2.5,0.707106781186548,2,3,1\n2,ЗЛТ,x,1,20,0,20,20,0\n"},
        // Without an offset, the machine's local time.
        {{"--from", "2026-12-16T16:00:01", "--to", "2026-12-16T16:00:02.000"},
         {"TZ=JST-9"},
         "1,ВЕКТ РТ40,x,2,2.5,0.707106781186548,2,3,1\n2,ЗЛТ,x,1,20,0,20,20,0\n"},
        {{"--from", "2026-12-16T07:00:02.5Z", "--address", "1"}, {}, "1,ВЕКТ РТ40,x,1,4,0,4,4,0\n"},
        {{"--address", "9"}, {}, ""},
        {{"--to", "2026-12-16T06:59:59.999Z"}, {}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"stats", fFile, "--format", "csv"};
        args.insert(args.end(), c.fOptions.begin(), c.fOptions.end());
        SCOPED_TRACE(args.back());
        const TCliResult result = TCliProcess({.fArgs = args, .fEnvironment = c.fEnvironment}).Finish();
        std::istringstream rows(result.fOut);
        std::string xRows, line;
        while (std::getline(rows, line))
            if (line.find(",x,") != std::string::npos) xRows += line + "\n";
        EXPECT_EQ(xRows, c.fOut);
        if (c.fOut.empty()) {
            // Nothing to sum up.
            EXPECT_EQ(result.fExit, 1);
            EXPECT_EQ(result.fErr, kSkipped + "В файле " + fFile + " нет показаний за выбранное время.\n");
        } else {
            EXPECT_EQ(result.fExit, 0);
        }
    }
}

TEST_F(StatsCli, RefusesWhatIsNoRecordingAndWrongUsage) {
    const std::string other = Write("other.csv", "time,address,driver,x,y\n2026-12-16T10:00:00+03:00,1,D,1,1\n");
    const TCliResult refused = RunCli({"stats", other});
    EXPECT_EQ(refused.fExit, 4);
    EXPECT_EQ(refused.fOut, "");
    EXPECT_EQ(refused.fErr, "Файл " + other +
                                " — не запись показаний Tarvel (первая строка не "
                                "\"time,address,driver,x,y,units,temp1,temp2,result\"): он не читается.\n");

    const TCliResult missing = RunCli({"stats", (fDir / "none.csv").string()});
    EXPECT_EQ(missing.fExit, 4);
    EXPECT_NE(missing.fErr.find("Не удалось открыть файл " + (fDir / "none.csv").string() + ": "), std::string::npos);

    const std::vector<std::vector<std::string>> usages = {
        {"stats"},
        {"stats", fFile, "--from", "yesterday"},
        {"stats", fFile, "--from", "2026-12-16T10:00:02Z", "--to", "2026-12-16T10:00:01Z"},
        {"stats", fFile, "--port", "/dev/ttyUSB0"},
        {"stats", fFile, "second.csv"},
    };
    for (const std::vector<std::string>& args : usages) {
        SCOPED_TRACE(args.back());
        const TCliResult result = RunCli(args);
        EXPECT_EQ(result.fExit, 2);
        EXPECT_NE(result.fErr.find("Usage: tarvel-cli stats FILE"), std::string::npos);
    }
}

}  // namespace
