// tarvel-cli's language: the log on standard error speaks the locale's
// language or the one --lang names, while standard output, which scripts
// read, is the same byte for byte in both (its result texts included).
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "cli_process.h"
#include "line_format.h"
#include "line_messages.h"
#include "linesim.h"
#include "mqtt_publisher.h"

namespace {

namespace lm = line_messages;

const std::string kRT40 = "Инклинометр цифровой ВЕКТ РТ40";
const std::string kZLT = "Инклинометр цифровой ВЕКТ. ЗЛТ";
constexpr std::uint32_t kBaudRate = 115200;

TEST(CliLanguage, TheLogFollowsTheLanguageAndTheDataDoesNot) {
    linesim::TLineSim line({{.fFamily = linesim::sfZLT, .fAddress = 12, .fBaudRate = kBaudRate}});
    line.Start();
    const std::size_t sensor = *line.FindSensor(linesim::sfZLT, 12);
    // The temperature is not a whole number on purpose: this family reports one temperature in
    // whole degrees, so 21.4 comes back as 21 in both temperature fields.
    line.Freeze(sensor, {.fAngleX = 2.5, .fAngleY = -0.75, .fTempX = 21.4});
    // The fault covers one command. The X axis and the temperature still answer, so the row is
    // partly filled and the run ends with exit code 1.
    line.AddFault(sensor, {.fKind = linesim::fkSilent, .fCommand = linesim::scGetAngleY});
    const std::string port = line.ClientPath();

    // The log of the reading (its Y axis silent) in a language.
    const auto log = [&](TUiLanguage aLanguage) {
        std::string text;
        // The format is translated first and filled afterwards. The arguments go in as they are,
        // so device names stay Russian in the English log.
        const auto add = [&](const char* aRussian, std::initializer_list<TLineArg> aArgs) {
            text += FormatLine(LineText(aRussian, aLanguage), aArgs) + "\n";
        };
        add(lm::kDriverAdded, {kRT40});
        add(lm::kDriverAdded, {kZLT});
        add(lm::kPortOpened, {port, kBaudRate});
        add(lm::kSearchFound, {12, kZLT});
        add(lm::kAngleX, {kZLT, 12, 2.5});
        add(lm::kAngleYFailed, {kZLT, 12, ResultText(crNoAnswer, aLanguage)});
        add(lm::kTemperatures, {12, 21.0, 21.0});
        add(lm::kPortClosed, {port});
        return text;
    };
    const std::string english = log(TUiLanguage::en);
    const std::string russian = log(TUiLanguage::ru);
    // If both logs were equal, the cases below would pass whichever language the program spoke.
    ASSERT_NE(english, russian);

    const std::regex time(R"(\d{4}-\d{2}-\d{2}T[^,]*)");
    const std::string expectedOut = "time,address,driver,x,y,units,temp1,temp2,result\nTIME,12," + kZLT +
                                    ",2.5,,deg,21,21," + CommandResultText[crNoAnswer] + "\n";
    // LC_ALL wins over LANGUAGE, C.UTF-8 gives Russian, and --lang wins over the environment,
    // except for "system", which goes back to it. fErr is a reference to one of the two logs
    // above, which outlive the table.
    const struct {
        std::vector<std::string> fEnvironment;
        std::vector<std::string> fLang;
        const std::string& fErr;
    } cases[] = {
        {{"LANG=en_US.UTF-8"}, {}, english},
        {{"LANG=ru_RU.UTF-8"}, {}, russian},
        {{"LANG=C.UTF-8"}, {}, russian},
        {{"LANGUAGE=de:ru", "LC_ALL=en_GB.UTF-8"}, {}, english},
        {{"LANG=ru_RU.UTF-8"}, {"--lang", "en"}, english},
        {{"LANG=en_US.UTF-8"}, {"--lang", "ru"}, russian},
        {{"LANG=en_US.UTF-8"}, {"--lang", "system"}, english},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"read",   "--address", "12",      "--format", "csv",       "--port", port,
                                      "--baud", "115200",    "--delay", "100",      "--timeout", "20"};
        args.insert(args.end(), c.fLang.begin(), c.fLang.end());
        SCOPED_TRACE(c.fEnvironment.front() + (c.fLang.empty() ? "" : " " + c.fLang.back()));
        const TCliResult result = TCliProcess({.fArgs = args, .fEnvironment = c.fEnvironment}).Finish();
        EXPECT_EQ(result.fExit, 1);
        // The expected output is one string for all cases, its result text in Russian also when
        // the log is English.
        EXPECT_EQ(std::regex_replace(result.fOut, time, "TIME"), expectedOut);
        EXPECT_EQ(result.fErr, c.fErr);
    }
}

// The publisher's lines have their English, its placeholders as the Russian's,
// and LineText gives it, as for every other line of the log.
TEST(CliLanguage, EveryMqttLineHasItsEnglish) {
    // Collects the character after each % sign. "%s of %u%%" gives "su": the doubled sign adds
    // nothing, and the step of two goes past both halves of it. The bound on at keeps a lone % at
    // the end from being read past.
    const auto directives = [](std::string_view aFormat) {
        std::string found;
        for (std::size_t at = aFormat.find('%'); at != std::string_view::npos && at + 1 < aFormat.size();
             at = aFormat.find('%', at + 2))
            if (aFormat[at + 1] != '%') found += aFormat[at + 1];
        return found;
    };
    for (const auto& text : mqtt_messages::kEnglishOfMqtt) {
        SCOPED_TRACE(text.fRu);
        EXPECT_STREQ(LineText(text.fRu, TUiLanguage::en), text.fEn);
        EXPECT_EQ(LineText(text.fRu, TUiLanguage::ru), text.fRu);
        // Both texts are filled with the same arguments in the same order, so the placeholders
        // must agree in kind and order, not just in number.
        EXPECT_EQ(directives(text.fEn), directives(text.fRu));
        // The unsigned type matters: where char is signed, a byte of a Cyrillic letter would be
        // negative and pass as less than 0x80.
        for (const unsigned char c : std::string_view(text.fEn)) EXPECT_LT(c, 0x80) << text.fEn;
    }
}

// A refusal met while the options are read speaks the language --lang names,
// wherever --lang stands; the tool's own reasons are English in both.
TEST(CliLanguage, ARefusalSpeaksTheLanguageOfLangWhereverItStands) {
    const std::string russian = lm::kTimeoutOutOfRange;
    const std::string english = LineText(lm::kTimeoutOutOfRange, TUiLanguage::en);
    ASSERT_NE(english, russian);
    const struct {
        std::string fLocale;
        std::vector<std::string> fArgs;
        std::string fReason;
    } cases[] = {
        {"LANG=ru_RU.UTF-8", {"find", "--timeout", "4", "--lang", "en"}, english},
        {"LANG=en_US.UTF-8", {"find", "--timeout", "4", "--lang=ru"}, russian},
        {"LANG=en_US.UTF-8", {"find", "--lang", "ru", "--timeout", "4"}, russian},
        {"LANG=en_US.UTF-8", {"find", "--timeout", "4"}, english},
        {"LANG=en_US.UTF-8", {"find", "--timeout", "4", "--lang", "system"}, english},
        {"LANG=ru_RU.UTF-8", {"find", "--timeout", "4", "--lang", "de"}, russian},
        {"LANG=ru_RU.UTF-8", {"find", "--delay", "x", "--lang", "en"}, "--delay: 'x' is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fLocale + " " + ::testing::PrintToString(c.fArgs));
        const TCliResult result = TCliProcess({.fArgs = c.fArgs, .fEnvironment = {c.fLocale}}).Finish();
        EXPECT_EQ(result.fExit, 2);
        EXPECT_EQ(result.fOut, "");
        // Just the first line is compared, since more text follows the reason.
        EXPECT_EQ(result.fErr.substr(0, result.fErr.find('\n')), "tarvel-cli: " + c.fReason);
    }
}

TEST(CliLanguage, AnUnknownLanguageIsWrongUsage) {
    const TCliResult result = RunCli({"ports", "--lang", "de"});
    EXPECT_EQ(result.fExit, 2);
    EXPECT_EQ(result.fOut, "");
    EXPECT_NE(result.fErr.find("--lang: 'de' is not one of ru, en, system"), std::string::npos) << result.fErr;
}

}  // namespace
