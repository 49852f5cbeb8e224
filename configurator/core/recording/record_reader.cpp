#include "record_reader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "command_result.h"
#include "reading_recorder.h"

namespace {

// The reader's buffer: a line longer than this is no row of ours.
constexpr std::size_t kBlockSize = std::size_t(1) << 20;
constexpr std::size_t kFieldCount = 9;  // ReadingColumns
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr double kNotRead = std::numeric_limits<double>::quiet_NaN();

// The date of the last time parsed: the rows of a day share it.
struct TDateCache {
    char fText[10] = {};
    bool fValid = false;
    int fYear = 0, fMonth = 0, fDay = 0;
};

std::optional<TRecordTime> ParseTime(std::string_view aText, TTimeWithoutOffset aWithoutOffset, TDateCache& aCache);

enum TField { fTime, fAddress, fDriver, fX, fY, fUnits, fTemp1, fTemp2, fResult };
using TFields = std::array<std::string_view, kFieldCount>;

// aCount decimal digits at aText[aAt]; false if any is no digit.
bool Digits(std::string_view aText, std::size_t aAt, std::size_t aCount, int& aValue) {
    if (aText.size() < aAt + aCount) return false;
    int value = 0;
    for (std::size_t i = aAt; i < aAt + aCount; ++i) {
        const unsigned digit = static_cast<unsigned char>(aText[i]) - '0';
        if (digit > 9) return false;
        value = value * 10 + static_cast<int>(digit);
    }
    aValue = value;
    return true;
}

bool IsLeapYear(int aYear) { return (aYear % 4 == 0 && aYear % 100 != 0) || aYear % 400 == 0; }

int DaysInMonth(int aYear, int aMonth) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return aMonth == 2 && IsLeapYear(aYear) ? 29 : kDays[aMonth - 1];
}

// The fields of a line without quotes, split at every comma, in one pass
// over its bytes (fields are short: a call per field costs more). False with
// aQuoted set when the line holds a quote.
bool SplitPlain(std::string_view aLine, TFields& aFields, bool& aQuoted) {
    std::size_t field = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < aLine.size(); ++i) {
        const char c = aLine[i];
        if (c == ',') {
            if (field == kFieldCount - 1) return false;
            aFields[field++] = aLine.substr(start, i - start);
            start = i + 1;
            if (field == fDriver) {
                // The driver's name, the longest field, by the library's search.
                const std::size_t comma = aLine.find(',', start);
                if (comma == std::string_view::npos) return false;
                if (aLine.substr(start, comma - start).find('"') != std::string_view::npos) {
                    aQuoted = true;
                    return false;
                }
                aFields[field++] = aLine.substr(start, comma - start);
                start = comma + 1;
                i = comma;
            }
        } else if (c == '"') {
            aQuoted = true;
            return false;
        }
    }
    aFields[field++] = aLine.substr(start);
    return field == kFieldCount;
}

// The fields of a line with quotes (CsvField): a quoted field's text, its
// doubled quotes made single, goes to aScratch, which has room for the whole
// line so that it never moves while the fields point into it.
bool SplitQuoted(std::string_view aLine, TFields& aFields, std::string& aScratch) {
    aScratch.clear();
    aScratch.reserve(aLine.size());
    std::size_t field = 0;
    std::size_t i = 0;
    for (;;) {
        if (field == kFieldCount) return false;
        if (i < aLine.size() && aLine[i] == '"') {
            const std::size_t start = aScratch.size();
            ++i;
            for (;;) {
                if (i >= aLine.size()) return false;  // the quote never closes
                if (aLine[i] == '"') {
                    if (i + 1 < aLine.size() && aLine[i + 1] == '"') {
                        aScratch += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                aScratch += aLine[i++];
            }
            aFields[field++] = std::string_view(aScratch).substr(start);
            if (i == aLine.size()) break;
            if (aLine[i] != ',') return false;
            ++i;
        } else {
            const std::size_t comma = aLine.find(',', i);
            const std::string_view text = aLine.substr(i, comma == std::string_view::npos ? comma : comma - i);
            if (text.find('"') != std::string_view::npos) return false;
            aFields[field++] = text;
            if (comma == std::string_view::npos) break;
            i = comma + 1;
        }
    }
    return field == kFieldCount;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal without an exponent and with at most 15 significant digits and
// 22 decimals, the form of nearly every reading: its digits as a whole
// number (below 2^53, so exact) divided by an exact power of ten, which IEEE
// division rounds correctly.
// False for any other form, which from_chars then takes.
bool ShortDecimal(std::string_view aText, double& aValue) {
    std::size_t i = 0;
    const bool negative = aText[0] == '-';
    if (negative) ++i;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    bool any = false;
    for (; i < aText.size(); ++i) {
        const char c = aText[i];
        if (c >= '0' && c <= '9') {
            if ((digits != 0 || c != '0') && ++count > 15) return false;  // leading zeros are not significant
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (point && ++decimals > 22) return false;
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!any) return false;
    const double value = static_cast<double>(digits) / kExactPowersOfTen[decimals];
    aValue = negative ? -value : value;
    return true;
}

// A reading: empty when not read, else a number as NumberText writes it.
bool Reading(std::string_view aText, double& aValue) {
    if (aText.empty()) {
        aValue = kNotRead;
        return true;
    }
    if (ShortDecimal(aText, aValue)) return true;
    const char* const end = aText.data() + aText.size();
    const auto [ptr, error] = std::from_chars(aText.data(), end, aValue);
    return error == std::errc() && ptr == end;
}

bool IsResultText(std::string_view aText) {
    for (const char* const text : CommandResultText)
        if (aText == text) return true;
    return false;
}

// One line (without its line break) into aRow; false if it is no row of ours.
// aFields: room for the fields, kept from row to row.
bool ParseRow(std::string_view aLine, TRecordRow& aRow, TFields& fields, std::string& aScratch, TDateCache& aDates) {
    bool quoted = false;
    if (!SplitPlain(aLine, fields, quoted) && !(quoted && SplitQuoted(aLine, fields, aScratch))) return false;

    const std::optional<TRecordTime> time = ParseTime(fields[fTime], twoRefused, aDates);
    if (!time) return false;
    aRow.fTime = *time;

    const std::string_view address = fields[fAddress];
    int value = 0;
    if (address.empty() || address.size() > 3 || !Digits(address, 0, address.size(), value) || value > 255)
        return false;
    aRow.fAddress = static_cast<std::uint8_t>(value);
    aRow.fDriver = fields[fDriver];

    if (fields[fUnits] == "deg")
        aRow.fArcSeconds = false;
    else if (fields[fUnits] == "arcsec")
        aRow.fArcSeconds = true;
    else
        return false;
    if (!Reading(fields[fX], aRow.fX) || !Reading(fields[fY], aRow.fY) || !Reading(fields[fTemp1], aRow.fTemp1) ||
        !Reading(fields[fTemp2], aRow.fTemp2))
        return false;
    // A row cut short in its last field leaves no whole result behind.
    if (!IsResultText(fields[fResult])) return false;
    aRow.fResult = fields[fResult];
    return true;
}

class TLineReader {
public:
    TLineReader(const TRecordVisitor& aVisitor, TRecordReadResult& aResult)
        : fVisitor(aVisitor), fResult(aResult), fHeader(RecordingHeader()) {}

    // One line without its line break; false to stop.
    bool Line(std::string_view aLine) {
        if (!aLine.empty() && aLine.back() == '\r') aLine.remove_suffix(1);
        if (!fHeaderSeen) {
            if (aLine.starts_with(kByteOrderMark)) aLine.remove_prefix(kByteOrderMark.size());
            if (aLine != fHeader) {
                fResult.fFailure = rrfOtherHeader;
                return false;
            }
            fHeaderSeen = true;
            return true;
        }
        if (aLine.empty()) return true;
        if (!ParseRow(aLine, fRow, fFields, fScratch, fDates)) {
            ++fResult.fSkipped;
            return true;
        }
        ++fResult.fRows;
        if (!fVisitor(fRow)) {
            fResult.fStopped = true;
            return false;
        }
        return true;
    }
    // A line longer than the buffer: skipped; its rest, up to the next line
    // break, is passed over.
    bool Overlong() {
        if (!fHeaderSeen) {
            fResult.fFailure = rrfOtherHeader;
            return false;
        }
        ++fResult.fSkipped;
        return true;
    }
    bool HeaderSeen() const { return fHeaderSeen; }

private:
    const TRecordVisitor& fVisitor;
    TRecordReadResult& fResult;
    const std::string fHeader;
    bool fHeaderSeen = false;
    TRecordRow fRow;
    std::string fScratch;
    TFields fFields;
    TDateCache fDates;
};

}  // namespace

bool TRecordRow::Failed() const { return fResult != CommandResultText[crOK]; }

std::string TRecordReadResult::ErrorText() const { return fErrorCode ? std::strerror(fErrorCode) : std::string(); }

std::string RecordingHeader() {
    std::string header = TRecordWriter(ofCsv, ReadingColumns()).Header();
    if (!header.empty() && header.back() == '\n') header.pop_back();
    return header;
}

TRecordReadResult ReadRecording(const std::string& aPath, const TRecordVisitor& aVisitor) {
    return ReadRecording(aPath, aVisitor, TRecordProgress());
}

TRecordReadResult ReadRecording(const std::string& aPath, const TRecordVisitor& aVisitor,
                                const TRecordProgress& aProgress) {
    TRecordReadResult result;
    errno = 0;
    std::FILE* const file = OpenFileUtf8(aPath, "rb");
    if (!file) {
        result.fFailure = rrfOpen;
        result.fErrorCode = errno;
        return result;
    }
    // Blocks straight into our buffer: no second copy through the stream's.
    std::setvbuf(file, nullptr, _IONBF, 0);
    TLineReader reader(aVisitor, result);
    std::vector<char> buffer(kBlockSize);
    std::size_t held = 0;      // bytes at the buffer's start not yet taken
    bool passingOver = false;  // in the rest of an overlong line
    bool going = true;
    std::uint64_t bytesRead = 0;
    while (going) {
        errno = 0;
        const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file);
        if (got == 0) {
            if (std::ferror(file)) {
                result.fFailure = rrfRead;
                result.fErrorCode = errno ? errno : EIO;
                going = false;
            }
            break;
        }
        bytesRead += got;
        if (aProgress) aProgress(bytesRead);
        const char* at = buffer.data();
        const char* const end = at + held + got;
        while (going) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (!lineEnd) break;
            if (passingOver)
                passingOver = false;
            else
                going = reader.Line(std::string_view(at, static_cast<std::size_t>(lineEnd - at)));
            at = lineEnd + 1;
        }
        held = static_cast<std::size_t>(end - at);
        if (held == buffer.size()) {
            // No line break in a whole buffer.
            if (!passingOver) going = reader.Overlong();
            passingOver = true;
            held = 0;
        } else if (held > 0 && at != buffer.data()) {
            std::memmove(buffer.data(), at, held);
        }
    }
    // The last line, without its line break: a row cut short, or one whole
    // but for the break.
    if (going && held > 0 && !passingOver) going = reader.Line(std::string_view(buffer.data(), held));
    if (result.fFailure == rrfNone && !reader.HeaderSeen()) result.fFailure = rrfOtherHeader;
    std::fclose(file);
    return result;
}

std::optional<TRecordTime> ParseIsoTime(std::string_view aText, TTimeWithoutOffset aWithoutOffset) {
    TDateCache dates;
    return ParseTime(aText, aWithoutOffset, dates);
}

namespace {

std::optional<TRecordTime> ParseTime(std::string_view aText, TTimeWithoutOffset aWithoutOffset, TDateCache& aCache) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    // YYYY-MM-DD
    if (aText.size() >= 10 && aCache.fValid && std::memcmp(aText.data(), aCache.fText, 10) == 0) {
        year = aCache.fYear;
        month = aCache.fMonth;
        day = aCache.fDay;
    } else {
        if (!Digits(aText, 0, 4, year) || aText.size() < 10 || aText[4] != '-' || !Digits(aText, 5, 2, month) ||
            aText[7] != '-' || !Digits(aText, 8, 2, day))
            return std::nullopt;
        if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
        std::memcpy(aCache.fText, aText.data(), 10);
        aCache.fValid = true;
        aCache.fYear = year;
        aCache.fMonth = month;
        aCache.fDay = day;
    }
    std::size_t at = 10;
    // [THH:MM[:SS[.fff]]]
    if (at < aText.size() && (aText[at] == 'T' || aText[at] == ' ')) {
        if (!Digits(aText, at + 1, 2, hour) || aText.size() < at + 6 || aText[at + 3] != ':' ||
            !Digits(aText, at + 4, 2, minute))
            return std::nullopt;
        at += 6;
        if (at < aText.size() && aText[at] == ':') {
            if (!Digits(aText, at + 1, 2, second)) return std::nullopt;
            at += 3;
            if (at < aText.size() && (aText[at] == '.' || aText[at] == ',')) {
                ++at;
                const std::size_t digitsFrom = at;
                int scale = 100;
                while (at < aText.size() && aText[at] >= '0' && aText[at] <= '9') {
                    millis += (aText[at] - '0') * scale;
                    scale /= 10;
                    ++at;
                }
                if (at == digitsFrom) return std::nullopt;
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    // The offset.
    std::optional<int> offsetMinutes;
    if (at < aText.size()) {
        const char sign = aText[at];
        int offsetHours = 0, offsetMins = 0;
        if (sign == 'Z' && at + 1 == aText.size()) {
            offsetMinutes = 0;
        } else if ((sign == '+' || sign == '-') && Digits(aText, at + 1, 2, offsetHours)) {
            const std::string_view rest = aText.substr(at + 3);
            if (rest.size() == 3 && rest[0] == ':' && Digits(rest, 1, 2, offsetMins)) {
            } else if (rest.size() == 2 && Digits(rest, 0, 2, offsetMins)) {
            } else {
                return std::nullopt;
            }
            if (offsetHours > 23 || offsetMins > 59) return std::nullopt;
            offsetMinutes = (sign == '-' ? -1 : 1) * (offsetHours * 60 + offsetMins);
        } else {
            return std::nullopt;
        }
    }
    using namespace std::chrono;
    if (offsetMinutes) {
        const sys_days date = year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                             std::chrono::day(static_cast<unsigned>(day)));
        return TRecordTime(date) + hours(hour) + minutes(minute - *offsetMinutes) + seconds(second) +
               milliseconds(millis);
    }
    if (aWithoutOffset == twoRefused) return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // the system knows whether summer time was on
    const std::time_t whole = std::mktime(&local);
    if (whole == static_cast<std::time_t>(-1) && local.tm_year != 69) return std::nullopt;
    return time_point_cast<milliseconds>(system_clock::from_time_t(whole)) + milliseconds(millis);
}

}  // namespace
