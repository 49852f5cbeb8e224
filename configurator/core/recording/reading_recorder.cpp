#include "reading_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "command_result.h"
#include "data_text.h"
#include "utf8_path.h"

namespace {

// A header is far shorter; a first line this long is no header of ours.
constexpr std::size_t kHeaderReadLimit = 4096;

const char* ResultWords(TCommandResult aResult) {
    return CommandResultText[IsKnownCommandResult(aResult) ? aResult : crInternalError];
}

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

}  // namespace

std::string CycleTimeText(std::chrono::system_clock::time_point aTime) {
    using namespace std::chrono;
    const auto whole = floor<seconds>(aTime);
    const auto millis = static_cast<int>(duration_cast<milliseconds>(aTime - whole).count());
    std::tm local{};
    std::tm utc{};
    if (!BreakDownTime(system_clock::to_time_t(whole), local, utc)) return {};
    return IsoTimeText(local, millis, UtcOffsetMinutes(local, utc));
}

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

std::vector<TColumn> ReadingColumns(std::size_t aDriverWidth) {
    // Text widths: "2026-12-16T05:33:12.345+00:00", an address, a reading.
    constexpr std::size_t kTimeWidth = 29;
    constexpr std::size_t kAddressWidth = 7;
    constexpr std::size_t kReadingWidth = 10;
    constexpr std::size_t kUnitsWidth = 6;
    return {{"time", kTimeWidth},     {"address", kAddressWidth}, {"driver", aDriverWidth},
            {"x", kReadingWidth},     {"y", kReadingWidth},       {"units", kUnitsWidth},
            {"temp1", kReadingWidth}, {"temp2", kReadingWidth},   {"result", 0}};
}

TCommandResult ReadingResult(const TPollReading& aReading) {
    if (aReading.fResultX != crOK) return aReading.fResultX;
    if (aReading.fResultY != crOK) return aReading.fResultY;
    return aReading.fResultT.value_or(crInternalError);
}

std::vector<TFieldValue> ReadingValues(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds) {
    const double scale = aArcSeconds ? kArcSecondsPerDegree : 1.0;
    const auto reading = [](bool aOk, double aValue) { return aOk ? TFieldValue(aValue) : TFieldValue(); };
    const bool okT = aReading.fResultT == crOK;
    // Temperatures as the window's fields show them: a sensor's single-
    // precision value carries no meaning in its fifteenth digit.
    return {aTime,
            std::int64_t(aReading.fSensor.fAddress),
            aReading.fSensor.fDeviceName,
            reading(aReading.fResultX == crOK, aReading.fAngleX * scale),
            reading(aReading.fResultY == crOK, aReading.fAngleY * scale),
            std::string(aArcSeconds ? "arcsec" : "deg"),
            reading(okT, RoundToHundredths(aReading.fTemp1)),
            reading(okT, RoundToHundredths(aReading.fTemp2)),
            std::string(ResultWords(ReadingResult(aReading)))};
}

TReadingRecorder::~TReadingRecorder() { Close(); }

bool TReadingRecorder::Open(const std::string& aPath) {
    Close();
    fFailure = rfNone;
    fErrorCode = 0;
    const std::string header = fWriter.Header();
    // What the file holds already: its first line, and whether its last row
    // is whole. Only a file of data is looked into (a device is written to).
    bool empty = true;
    bool endsWhole = true;
    std::error_code error;
    if (std::filesystem::is_regular_file(PathFromUtf8(aPath), error)) {
        if (std::FILE* existing = OpenFileUtf8(aPath, "rb")) {
            std::string first;
            int c = 0;
            while (first.size() < kHeaderReadLimit && (c = std::fgetc(existing)) != EOF && c != '\n')
                first += static_cast<char>(c);
            empty = first.empty() && c == EOF;
            if (!empty && std::fseek(existing, -1, SEEK_END) == 0) endsWhole = std::fgetc(existing) == '\n';
            std::fclose(existing);
            if (!first.empty() && first.back() == '\r') first.pop_back();
            if (!empty && first + "\n" != header) return Fail(rfOtherHeader, 0);
        }
    }
    fFile = OpenFileUtf8(aPath, "ab");
    if (!fFile) return Fail(rfOpen, errno);
    fPath = aPath;
    // No buffer of our own: a row goes to the system in one write, and a
    // failed one leaves nothing behind to come out glued to the next.
    std::setvbuf(fFile, nullptr, _IONBF, 0);
    // A row cut short by a pulled plug stays a line of its own.
    const std::string start = empty ? header : endsWhole ? std::string() : std::string("\n");
    if (!start.empty() && !WriteText(start)) {
        const int code = fErrorCode;
        Close();
        return Fail(rfWrite, code);
    }
    return true;
}

bool TReadingRecorder::Write(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds) {
    if (!fFile) return Fail(rfWrite, EBADF);
    fFailure = rfNone;
    fErrorCode = 0;
    // After a row cut short, the next starts on a line of its own.
    const std::string row = fWriter.Row(ReadingValues(aTime, aReading, aArcSeconds));
    return WriteText(fCutShort ? "\n" + row : row);
}

bool TReadingRecorder::WriteText(const std::string& aText) {
    errno = 0;
    const std::size_t written = std::fwrite(aText.data(), 1, aText.size(), fFile);
    if (written != aText.size() || std::fflush(fFile) != 0) {
        const int code = errno;
        std::clearerr(fFile);
        // Part of it may be in the file (a disk that filled up meanwhile).
        fCutShort = fCutShort || written > 0;
        return Fail(rfWrite, code);
    }
    fCutShort = false;
    if (!SyncFileToDisk(fFile)) return Fail(rfWrite, errno);
    return true;
}

bool TReadingRecorder::Fail(TRecordingFailure aFailure, int aErrorCode) {
    fFailure = aFailure;
    fErrorCode = aErrorCode;
    return false;
}

void TReadingRecorder::Close() {
    if (fFile) std::fclose(fFile);
    fFile = nullptr;
    fPath.clear();
    fCutShort = false;
}

std::string TReadingRecorder::ErrorText() const { return fErrorCode ? std::strerror(fErrorCode) : std::string(); }
