// The log's texts in English: every text of line_messages.h and every result
// has one that reads as its Russian does (its placeholders in the same order),
// and the words speak it when asked, the Russian staying the default.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alarm_words.h"
#include "line_format.h"
#include "line_messages.h"
#include "line_words.h"
#include "port_open_words.h"

namespace {

namespace lm = line_messages;

// The directives of a format in order ("%%" is none).
std::string Directives(std::string_view aFormat) {
    // Keeps the one character after each '%', in order: "%s: %d%%" gives "sd". Comparing these
    // strings finds both a missing placeholder and two that changed places.
    std::string directives;
    // The bound is written i + 1 < size() so that an empty format does not wrap below zero and
    // aFormat[i + 1] stays in range; a lone '%' at the very end counts for nothing.
    for (std::size_t i = 0; i + 1 < aFormat.size(); ++i) {
        if (aFormat[i] != '%') continue;
        if (aFormat[i + 1] != '%') directives += aFormat[i + 1];
        // Steps over the character just looked at. Without it the second '%' of "%%d" would be
        // taken for the start of a directive, and "d" would be counted.
        ++i;
    }
    return directives;
}

// A Cyrillic letter in UTF-8 begins with 0xD0..0xD3.
bool HasCyrillic(std::string_view aText) {
    // The byte must be unsigned: where plain char is signed, bytes from 0x80 up are negative and
    // would not compare as 0xD0..0xD3.
    for (const unsigned char c : aText)
        if (c >= 0xD0 && c <= 0xD3) return true;
    return false;
}

void ExpectEnglishOf(const char* aRussian, const char* aEnglish) {
    SCOPED_TRACE(aRussian);
    // Fatal, since a string_view made from a null pointer is undefined. It leaves this helper
    // alone, so the caller goes on to the next text.
    ASSERT_NE(aEnglish, nullptr);
    EXPECT_NE(std::string_view(aEnglish), "");
    EXPECT_FALSE(HasCyrillic(aEnglish)) << aEnglish;
    EXPECT_EQ(Directives(aEnglish), Directives(aRussian)) << aEnglish;
}

TEST(LineLanguage, EveryTextHasItsEnglish) {
    // Compares the texts by content, not by pointer, so two constants with the same Russian words
    // count as one and fail the insert below. Its size is later set against the number of
    // constants in the header.
    std::set<std::string_view> russian;
    for (const auto table : lm::kEnglishTables) {
        for (const auto& text : table) {
            ExpectEnglishOf(text.fRu, text.fEn);
            EXPECT_TRUE(russian.insert(text.fRu).second) << "twice: " << text.fRu;
            EXPECT_STREQ(LineText(text.fRu, TUiLanguage::en), text.fEn);
            // Compares pointers: asking for Russian must give back the very text passed in, not an
            // equal one.
            EXPECT_EQ(LineText(text.fRu, TUiLanguage::ru), text.fRu);
        }
    }
    // Every text the header defines is in its tables.
    std::ifstream header(TARVEL_LINE_MESSAGES_H);
    // Fatal, because an unread header would count as zero constants and the comparison below would
    // fail for the wrong reason.
    ASSERT_TRUE(header) << TARVEL_LINE_MESSAGES_H;
    std::stringstream source;
    source << header.rdbuf();
    const std::string text = source.str();
    // Counts definitions by their spelling, up to the equals sign, so the value may stand on the
    // next line. A constant written with other spacing or another type is not counted, and if it
    // is in a table the totals differ.
    const std::regex constant(R"(inline constexpr const char\* k\w+ =)");
    const auto defined =
        std::distance(std::sregex_iterator(text.begin(), text.end(), constant), std::sregex_iterator());
    EXPECT_EQ(russian.size(), static_cast<std::size_t>(defined));

    for (int result = 0; result < kCommandResultCount; ++result) {
        const auto r = static_cast<TCommandResult>(result);
        ExpectEnglishOf(ResultText(r), ResultText(r, TUiLanguage::en));
        EXPECT_EQ(ResultText(r, TUiLanguage::ru), ResultText(r));
    }
    // A code outside the defined results falls back to the words of crInternalError, in English as
    // well.
    EXPECT_STREQ(ResultText(static_cast<TCommandResult>(200), TUiLanguage::en),
                 ResultText(crInternalError, TUiLanguage::en));
}

TFoundSensor Sensor(std::uint8_t aAddress, const std::string& aName) { return {aAddress, nullptr, aName}; }

TEST(LineLanguage, WordsSpeakEnglishWhenAsked) {
    // A comma with English words: the separator and the language are chosen independently.
    const TLineWords english(",", TUiLanguage::en);

    TPollReading reading;
    reading.fSensor = Sensor(3, "RT40");
    reading.fResultX = crOK;
    reading.fAngleX = 1.5;
    reading.fResultY = crNoAnswer;
    reading.fResultT = crSerialError;
    // X was read and Y and the temperatures failed, so each gets a line of its own. With false the
    // angle is in degrees, to two decimals: 1.5 becomes "1,50".
    EXPECT_EQ(english.PollCycleDone(reading, false),
              (TLogLines{"Sensor RT40 #3. X-axis angle: 1,50",
                         "Sensor RT40 #3. Failed to read the Y-axis angle. No answer from the device.",
                         "Failed to read temperatures from sensor #3. Serial port error."}));

    TPortLostReport lost;
    lost.fLoss.fSystemCode = EACCES;
    lost.fLoss.fSystemText = "Permission denied";
    EXPECT_EQ(english.PortLost(lost, "COM4"),
              TLogLines{"Lost connection to port COM4: error " + std::to_string(EACCES) +
                        ": Permission denied. The port is closed."});
    // The system text set above stays "Permission denied", yet the expected line does not have it:
    // EIO has words of its own, which replace the code and the system's text.
    lost.fLoss.fSystemCode = EIO;
    EXPECT_EQ(english.PortLost(lost, "COM4"),
              TLogLines{"Lost connection to port COM4: input/output error, the device is unplugged or has no power. "
                        "The port is closed."});

    // Opening has no special words for EIO under pocOther: the line gives the code and the
    // system's text, unlike the lost port above.
    EXPECT_EQ(PortOpenCauseLine("/dev/ttyUSB0", 9600, {pocOther, EIO, "Input/output error", ""}, {}, TUiLanguage::en),
              "Port /dev/ttyUSB0 not opened: error 5: Input/output error.");
    EXPECT_EQ(PortOpenCauseLine("/dev/ttyUSB0", 9600, {pocOther, 0, "", ""}, {}, TUiLanguage::en),
              "Port /dev/ttyUSB0 not opened: reason unknown.");

    // The mode to set travels as the setting's value, the third member; the mode member that
    // follows the result is left at its default.
    TSensorSetting setting{Sensor(5, "ZLT"), sskSetZeroMode, szmRelative, crOK};
    EXPECT_EQ(english.SensorSettingDone(setting, slkNoList, 0),
              TLogLines{"Sensor #5 [ZLT] set to the \"Relative\" zero mode."});
    // The same setting is reused with another kind, so the old value is still in it; the lines for
    // this kind do not show it.
    setting.fKind = sskFactoryReset;
    EXPECT_EQ(english.SensorSettingDone(setting, slkNoList, 0),
              (TLogLines{"Factory settings of sensor #5 [ZLT] restored.",
                         "The sensor's address and speed may have changed: search for sensors again."}));
    setting.fKind = sskSetFilter;
    // The result in the setting is still crOK here: the line is made from the sensor and the kind
    // of operation.
    EXPECT_EQ(english.OperationLacking(setting),
              TLogLines{"Sensor #5 [ZLT] does not support the \"filter constant\" operation."});

    EXPECT_EQ(TAlarmWords(".", TUiLanguage::en).Acknowledged(), TLogLines{"Alarms acknowledged."});
    // The default stays Russian.
    EXPECT_EQ(TLineWords().SearchFound(Sensor(7, "ZLT")), TLogLines{"Найден датчик с адресом 7. Тип: ZLT"});
    EXPECT_EQ(TLineWords(".", TUiLanguage::en).SearchFound(Sensor(7, "ZLT")),
              TLogLines{"Found sensor at address 7. Type: ZLT"});
}

}  // namespace
