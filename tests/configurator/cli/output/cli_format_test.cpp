// What tarvel-cli writes, apart from the line: numbers, the three data
// formats, the reason a port did not open, and which driver --driver
// names. The log's lines are the session's (tests/configurator/session).
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "driver_choice.h"
#include "record_writer.h"
#include "cli_text.h"
#include "line_messages.h"

namespace {

namespace lm = line_messages;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both device names are 30 characters long but differ in bytes: this one takes 55 in UTF-8, kZLT
// with its extra full stop and third Cyrillic letter 56. A width computed from bytes would
// therefore show up in the expected texts below.
const std::string kRT40 = "Инклинометр цифровой ВЕКТ РТ40";
const std::string kZLT = "Инклинометр цифровой ВЕКТ. ЗЛТ";

TEST(CliText, ReadingsHaveTheShortestFormWithAtMostFifteenDigits) {
    struct TCase {
        double fValue;
        const char* fText;
    };
    // The cases sit on both sides of each switch of form: 0.00001 is still fixed and 0.0000099 is
    // not, 999999999999999 is fixed and 1e15 is not. Negative zero loses its sign. 2/3 shows the
    // rounding of the last digit: fifteen digits end in 7, not 6. NaN can be a case because the
    // comparison is of texts; as a number it would not equal itself.
    const TCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1800.0, "1800"},
        {0.5, "0.5"},
        {-1.2345, "-1.2345"},
        {1234567.5, "1234567.5"},
        {0.1 + 0.2, "0.3"},  // 0.30000000000000004 to 15 digits
        {2.0 / 3.0, "0.666666666666667"},
        {-1.2345 * 3600.0, "-4444.2"},
        {999999999999999.0, "999999999999999"},  // 15 digits before the point: fixed
        {1e15, "1E15"},                          // 16: scientific
        {1234567890123456.0, "1.23456789012346E15"},
        {0.00001, "0.00001"},  // the smallest fixed magnitude
        {0.0000099, "9.9E-6"},
        {-1.5e-7, "-1.5E-7"},
        {kNaN, "NAN"},
        {-kInf, "-INF"},
    };
    // EXPECT_EQ goes on after a failure, so one run shows which of the cases are wrong, labelled
    // by the text each should have given.
    for (const TCase& c : cases) EXPECT_EQ(NumberText(c.fValue), c.fText) << c.fText;
}

TEST(CliText, TemperaturesRoundToHundredthsWithHalvesToTheEvenNeighbour) {
    struct TCase {
        double fValue;
        const char* fText;
    };
    // The rounding works on the value times 100. 0.015 becomes 1.5 and goes to the even 2, giving
    // 0.02, while 0.005 becomes 0.5 and goes to the even 0. The result is then written in the
    // shortest form, so 23.5 gets no padding zero and 0.005 ends as a plain 0.
    const TCase cases[] = {
        {21.125, "21.12"},  // exact in binary: a true half, down to even
        {-21.125, "-21.12"},
        {21.135, "21.14"},  // x100 lands on 2113.5: up to even
        {0.015, "0.02"},
        {0.005, "0"},
        {1.005, "1"},  // x100 is just below 100.5
        {24.2424087524414, "24.24"},
        {23.5, "23.5"},
    };
    for (const TCase& c : cases) EXPECT_EQ(NumberText(RoundToHundredths(c.fValue)), c.fText) << c.fValue;
}

TEST(CliText, AFailedOpenSaysWhyAndWhatFixesIt) {
    struct TCase {
        TPortOpenError fError;
        const char* fText;
        // The default lets a case leave the facts out. It then expects the wording used when
        // neither the holders nor the group access of the account are known.
        TPortOpenFacts fFacts{};
    };
    // The error's kind picks the sentence and the system's own words follow in parentheses; with
    // no such words, as in the last case, the parentheses go too. An empty group name leaves out
    // the advice about joining a group. The facts only refine a sentence: holders replace "another
    // program", and the group access picks between joining, logging in again and asking the
    // administrator.
    const TCase cases[] = {
        {{pocMissing, 2, "No such file or directory", ""}, "no such port: /dev/ttyUSB0 (No such file or directory)"},
        {{pocBusy, 11, "Resource temporarily unavailable", ""},
         "/dev/ttyUSB0 is busy: another program holds it open (Resource temporarily unavailable)"},
        {{pocBusy, 11, "Resource temporarily unavailable", ""},
         "/dev/ttyUSB0 is busy: picocom (PID 812), sleep (PID 900) hold it open (Resource temporarily unavailable)",
         {.fHolders = {{812, "picocom"}, {900, "sleep"}}}},
        {{pocNoPermission, 13, "Permission denied", "dialout"},
         "no permission to open /dev/ttyUSB0: join the group dialout (sudo usermod -aG dialout $USER), then log in "
         "again (Permission denied)"},
        {{pocNoPermission, 13, "Permission denied", "dialout"},
         "no permission to open /dev/ttyUSB0: the account is in the group dialout already, log in again (Permission "
         "denied)",
         {.fHolders = {}, .fGroupAccess = gaLogInAgain}},
        {{pocNoPermission, 13, "Permission denied", "dialout"},
         "no permission to open /dev/ttyUSB0: the group dialout does not help, ask the administrator (e.g. for a udev "
         "rule) (Permission denied)",
         {.fHolders = {}, .fGroupAccess = gaNoHelp}},
        {{pocNoPermission, 5, "Access is denied.", ""}, "no permission to open /dev/ttyUSB0 (Access is denied.)"},
        {{pocNotSerial, 25, "Inappropriate ioctl for device", ""},
         "/dev/ttyUSB0 is not a serial device (Inappropriate ioctl for device)"},
        {{pocSpeedRefused, 22, "Invalid argument", ""},
         "/dev/ttyUSB0 refused the speed 11400 bit/s (Invalid argument)"},
        {{pocOther, 0, "", ""}, "cannot open /dev/ttyUSB0"},
    };
    // The speed is handed over in each case but appears in just one text, that of a refused speed.
    for (const TCase& c : cases) EXPECT_EQ(PortOpenFailureText("/dev/ttyUSB0", 11400, c.fError, c.fFacts), c.fText);
}

TEST(CliText, ProgressBarFillsInProportionAndNamesTheSearch) {
    const std::string caption = lm::kSearchCaption;
    EXPECT_EQ(ProgressBarText(0, 255, 10), caption + " [..........] 0/255");
    // The filled part is rounded down to whole cells: 128 of 255 on ten cells is 5.02, so five are
    // filled.
    EXPECT_EQ(ProgressBarText(128, 255, 10), caption + " [#####.....] 128/255");
    EXPECT_EQ(ProgressBarText(255, 255, 10), caption + " [##########] 255/255");
    // A count past the total is held at the total, so 3 of 2 on four cells gives a full bar and
    // "2/2".
    EXPECT_EQ(ProgressBarText(3, 2, 4), caption + " [####] 2/2");
}

TEST(CliText, CaseFoldsLatinAndCyrillicAndWidthCountsCharacters) {
    EXPECT_EQ(FoldCase("Lib_TiltRT40"), "lib_tiltrt40");
    EXPECT_EQ(FoldCase(kZLT), "инклинометр цифровой вект. злт");
    // Ё lies outside the run of А to Я in Unicode, so folding needs a case of its own for it.
    EXPECT_EQ(FoldCase("ЁЖИК Ω"), "ёжик Ω");  // Greek is left as it is
    // Three characters, though five bytes in UTF-8.
    EXPECT_EQ(TextWidth("ОК."), 3u);
    EXPECT_EQ(TextWidth(kRT40), 30u);
}

TEST(CliOutput, EachFormatWritesItsHeaderAndRows) {
    // The number is the least width of a text column. Zero leaves it to the column's name:
    // "driver" is 6 wide, and with the gap of two spaces the next column starts 8 characters on.
    const std::vector<TColumn> columns = {{"address", 7}, {"driver", 0}, {"x", 6}, {"result", 0}};
    const std::vector<TFieldValue> row = {std::int64_t(2), kZLT, -1.25, std::string("ОК.")};
    // The last two fields tell no value from an empty string. Text writes "-" for none and nothing
    // for the empty string, JSON writes null and "", and CSV leaves both empty.
    const std::vector<TFieldValue> missing = {std::int64_t(255), std::string("a,\"b\""), TFieldValue(),
                                              std::string("")};

    const TRecordWriter text(ofText, columns);
    EXPECT_EQ(text.Header(), "address  driver  x       result\n");
    // Widths count characters, not bytes; a longer value pushes the rest.
    EXPECT_EQ(text.Row(row), "2        " + kZLT + "  -1.25   ОК.\n");
    EXPECT_EQ(text.Row(missing), "255      a,\"b\"   -\n");  // no padding left at the end

    const TRecordWriter csv(ofCsv, columns);
    EXPECT_EQ(csv.Header(), "address,driver,x,result\n");
    EXPECT_EQ(csv.Row(row), "2," + kZLT + ",-1.25,ОК.\n");
    EXPECT_EQ(csv.Row(missing), "255,\"a,\"\"b\"\"\",,\n");

    const TRecordWriter json(ofJson, columns);
    // A JSON row carries its column names itself, so there is no header to write.
    EXPECT_EQ(json.Header(), "");
    EXPECT_EQ(json.Row(row), "{\"address\":2,\"driver\":\"" + kZLT + "\",\"x\":-1.25,\"result\":\"ОК.\"}\n");
    EXPECT_EQ(json.Row(missing), "{\"address\":255,\"driver\":\"a,\\\"b\\\"\",\"x\":null,\"result\":\"\"}\n");
    // JSON has no number for what is none; CSV says what it was.
    EXPECT_EQ(json.Row({std::int64_t(1), std::string(), kNaN, std::string()}),
              "{\"address\":1,\"driver\":\"\",\"x\":null,\"result\":\"\"}\n");
    EXPECT_EQ(csv.Row({std::int64_t(1), std::string(), -kInf, std::string()}), "1,,-INF,\n");

    // A row must have as many values as there are columns; one value for four is refused with an
    // exception instead of giving a short row.
    EXPECT_THROW(csv.Row({std::int64_t(1)}), std::logic_error);
}

TEST(CliOutput, CsvQuotesOnlyWhereItMustAndJsonEscapesControlCharacters) {
    struct TCase {
        std::string fText;
        std::string fCsv;
        std::string fJson;
    };
    const TCase cases[] = {
        {"", "", "\"\""},
        {"ОК.", "ОК.", "\"ОК.\""},
        {"a b", "a b", "\"a b\""},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
        {"two\nlines\r", "\"two\nlines\r\"", "\"two\\nlines\\r\""},
        {"C:\\tab\t\x01", "C:\\tab\t\x01", "\"C:\\\\tab\\t\\u0001\""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CsvField(c.fText), c.fCsv) << c.fText;
        EXPECT_EQ(JsonString(c.fText), c.fJson) << c.fText;
    }
    EXPECT_EQ(OutputFormatFromName("csv"), ofCsv);
    // Format names are matched exactly, unlike driver names, which ignore case.
    EXPECT_EQ(OutputFormatFromName("CSV"), std::nullopt);
}

TEST(CliDrivers, ADriverIsNamedByItsDeviceNameOrByItsFileAndAutoNamesEvery) {
    const std::vector<std::string> names = {kRT40, kZLT};
    // The files run parallel to the names, and the index found applies to both. One path is in the
    // Unix style and one in the Windows style, so both separators and both extensions must be cut
    // off.
    const std::vector<std::string> files = {"/opt/tarvel/Lib_TiltRT40.so", "C:\\Tarvel\\Lib_TiltZLT.dll"};
    struct TCase {
        const char* fQuery;
        std::int32_t fIndex;
    };
    // An index of -1 stands for all drivers. A query may be a part of the file's name, with or
    // without its extension, or the whole device name; case is ignored in both.
    const TCase cases[] = {
        {"auto", -1},
        {"AUTO", -1},
        {"rt40", 0},
        {"ZLT", 1},
        {"Lib_TiltZLT", 1},
        {"lib_tiltrt40.so", 0},
        {"Инклинометр цифровой ВЕКТ РТ40", 0},
        {"инклинометр цифровой вект. злт", 1},
    };
    for (const TCase& c : cases) EXPECT_EQ(ChooseDriver(c.fQuery, names, files, ccRead), c.fIndex) << c.fQuery;

    const std::string choices = "; choices: auto, \"" + kRT40 + "\" (Lib_TiltRT40), \"" + kZLT + "\" (Lib_TiltZLT)";
    struct TBad {
        const char* fQuery;
        std::string fReason;
    };
    const TBad bad[] = {
        {"tilt", "--driver \"tilt\" fits more than one driver" + choices},
        {"xyz", "--driver \"xyz\" names no driver" + choices},
        {"ВЕКТ", "--driver \"ВЕКТ\" names no driver" + choices},  // a device name only whole
    };
    for (const TBad& b : bad) {
        try {
            ChooseDriver(b.fQuery, names, files, ccScan);
            ADD_FAILURE() << b.fQuery << " accepted";
        } catch (const TUsageError& error) {
            // The reason ends with the choices that would have worked, and the error carries the
            // command it was met in.
            EXPECT_EQ(error.what(), b.fReason);
            EXPECT_EQ(error.Command(), ccScan);
        }
    }

    // Two libraries of one device name: the file tells them apart; a driver
    // linked into the program has no file to match.
    const std::vector<std::string> twins = {"Twin", "Twin", "Linked"};
    const std::vector<std::string> twinFiles = {"/x/twin_a.so", "/x/twin_b.so", ""};
    EXPECT_THROW(ChooseDriver("twin", twins, twinFiles, ccFind), TUsageError);
    EXPECT_EQ(ChooseDriver("twin_b", twins, twinFiles, ccFind), 1);
    EXPECT_EQ(ChooseDriver("linked", twins, twinFiles, ccFind), 2);
    // With no drivers at all a name still has to be refused, not indexed into an empty list.
    EXPECT_THROW(ChooseDriver("rt40", {}, {}, ccFind), TUsageError);
}

}  // namespace
