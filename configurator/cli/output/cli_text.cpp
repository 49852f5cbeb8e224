#include "cli_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "cli_platform.h"
#include "line_messages.h"

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long aYear, unsigned aMonth, unsigned aDay) {
    aYear -= aMonth <= 2 ? 1 : 0;
    const long long era = (aYear >= 0 ? aYear : aYear - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(aYear - era * 400);
    const unsigned dayOfYear = (153 * (aMonth + (aMonth > 2 ? -3 : 9)) + 2) / 5 + aDay - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// A broken-down time read as if it were UTC, in seconds since 1970.
long long SecondsAsIfUtc(const std::tm& aTime) {
    const long long days = DaysFromCivil(aTime.tm_year + 1900LL, static_cast<unsigned>(aTime.tm_mon + 1),
                                         static_cast<unsigned>(aTime.tm_mday));
    return days * 86400 + aTime.tm_hour * 3600LL + aTime.tm_min * 60LL + aTime.tm_sec;
}

void AppendUtf8(std::string& aText, char32_t aCode) {
    if (aCode < 0x80) {
        aText += static_cast<char>(aCode);
    } else {
        // Only two-byte characters are ever re-encoded here.
        aText += static_cast<char>(0xC0 | (aCode >> 6));
        aText += static_cast<char>(0x80 | (aCode & 0x3F));
    }
}

}  // namespace

std::string IsoTimeText(const std::tm& aLocal, int aMillis, int aOffsetMinutes) {
    const char sign = aOffsetMinutes < 0 ? '-' : '+';
    const int offset = aOffsetMinutes < 0 ? -aOffsetMinutes : aOffsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", aLocal.tm_year + 1900,
                  aLocal.tm_mon + 1, aLocal.tm_mday, aLocal.tm_hour, aLocal.tm_min, aLocal.tm_sec, aMillis, sign,
                  offset / 60, offset % 60);
    return text;
}

int UtcOffsetMinutes(const std::tm& aLocal, const std::tm& aUtc) {
    return static_cast<int>((SecondsAsIfUtc(aLocal) - SecondsAsIfUtc(aUtc)) / 60);
}

std::string CycleTimeText(std::chrono::system_clock::time_point aTime) {
    using namespace std::chrono;
    const auto whole = floor<seconds>(aTime);
    const auto millis = static_cast<int>(duration_cast<milliseconds>(aTime - whole).count());
    std::tm local{};
    std::tm utc{};
    if (!BreakDownTime(system_clock::to_time_t(whole), local, utc)) return {};
    return IsoTimeText(local, millis, UtcOffsetMinutes(local, utc));
}

std::string PortOpenFailureText(const std::string& aPortName, std::uint32_t aBaudRate,
                                const TPortOpenError& aError, const TPortOpenFacts& aFacts) {
    const std::vector<TPortHolder>& aHolders = aFacts.fHolders;
    const std::string& group = aError.fDeviceGroup;
    std::string text;
    switch (aError.fCause) {
    case pocMissing: text = "no such port: " + aPortName; break;
    case pocBusy:
        text = aPortName + " is busy: " +
               (aHolders.empty() ? std::string("another program holds") : PortHoldersText(aHolders) + " hold" +
                                                                              (aHolders.size() == 1 ? "s" : "")) +
               " it open";
        break;
    case pocNoPermission:
        text = "no permission to open " + aPortName;
        if (group.empty()) break;
        switch (aFacts.fGroupAccess) {
        case gaUnknown:
        case gaJoinHelps:
            text += ": join the group " + group + " (sudo usermod -aG " + group + " $USER), then log in again";
            break;
        case gaLogInAgain: text += ": the account is in the group " + group + " already, log in again"; break;
        case gaNoHelp:
            text += ": the group " + group + " does not help, ask the administrator (e.g. for a udev rule)";
            break;
        }
        break;
    case pocNotSerial: text = aPortName + " is not a serial device"; break;
    case pocSpeedRefused: text = aPortName + " refused the speed " + std::to_string(aBaudRate) + " bit/s"; break;
    case pocAlreadyOpen: text = "a port is open already"; break;
    case pocNone:
    case pocOther: text = "cannot open " + aPortName; break;
    }
    if (!aError.fSystemText.empty()) text += " (" + aError.fSystemText + ")";
    return text;
}

std::string ProgressBarText(std::size_t aDone, std::size_t aTotal, std::size_t aWidth, TUiLanguage aLanguage) {
    const std::size_t done = aDone < aTotal ? aDone : aTotal;
    const std::size_t filled = aTotal == 0 ? aWidth : done * aWidth / aTotal;
    return std::string(LineText(line_messages::kSearchCaption, aLanguage)) + " [" + std::string(filled, '#') +
           std::string(aWidth - filled, '.') + "] " + std::to_string(done) + "/" + std::to_string(aTotal);
}

std::string FoldCase(std::string_view aText) {
    std::string folded;
    folded.reserve(aText.size());
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(aText[i]);
        if (byte >= 'A' && byte <= 'Z') {
            folded += static_cast<char>(byte - 'A' + 'a');
            continue;
        }
        const bool twoBytes = (byte & 0xE0) == 0xC0 && i + 1 < aText.size() &&
                              (static_cast<unsigned char>(aText[i + 1]) & 0xC0) == 0x80;
        if (!twoBytes) {
            folded += aText[i];
            continue;
        }
        char32_t code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(aText[i + 1]) & 0x3Fu);
        if (code >= 0x0410 && code <= 0x042F)
            code += 0x20;  // А ... Я
        else if (code >= 0x0400 && code <= 0x040F)
            code += 0x50;  // Ѐ ... Џ, Ё among them
        AppendUtf8(folded, code);
        ++i;
    }
    return folded;
}
