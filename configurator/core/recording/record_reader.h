// Reading a recording back: the CSV that TReadingRecorder (the window's
// recording, tarvel-cli read --output) writes, row by row, as a stream. A
// row is handed over while its line is in the reader's buffer; nothing of
// the file is kept. Plain C++, no Qt: tarvel-cli's stats and the chart share
// it.
//
// The first line must be the recording's header, else the file is refused.
// A line that is not a whole row of ours (cut short by a pulled plug, a
// number that is none, a time without its UTC offset) is skipped and
// counted. Blank lines are passed over.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// An instant in milliseconds, UTC.
using TRecordTime = std::chrono::sys_time<std::chrono::milliseconds>;

// One row as the file has it. Angles in the row's units (fArcSeconds:
// seconds of arc, else degrees), temperatures in degrees Celsius; a value not
// read (an empty field) is NaN. The texts point into the reader's buffer and
// last until the visitor returns.
struct TRecordRow {
    TRecordTime fTime{};
    std::uint8_t fAddress = 0;
    std::string_view fDriver;
    double fX = 0.0;
    double fY = 0.0;
    bool fArcSeconds = false;
    double fTemp1 = 0.0;
    double fTemp2 = 0.0;
    // "ОК." or the text of the reading that failed first.
    std::string_view fResult;
    bool Failed() const;
};

enum TRecordReadFailure : std::uint8_t {
    rrfNone,
    rrfOpen,         // the file does not open for reading
    rrfOtherHeader,  // its first line is not the recording's header (or it is empty)
    rrfRead,         // a read failed midway
};

struct TRecordReadResult {
    TRecordReadFailure fFailure = rrfNone;
    int fErrorCode = 0;          // the system's error number of rrfOpen, rrfRead
    std::uint64_t fRows = 0;     // rows handed to the visitor
    std::uint64_t fSkipped = 0;  // lines that are no row of ours
    bool fStopped = false;       // the visitor asked to stop
    // The system's words for fErrorCode.
    std::string ErrorText() const;
};

// The visitor returns false to stop reading.
using TRecordVisitor = std::function<bool(const TRecordRow&)>;

// Reads the recording at aPath (UTF-8), handing each row to aVisitor in the
// file's order.
TRecordReadResult ReadRecording(const std::string& aPath, const TRecordVisitor& aVisitor);
// The same, telling aProgress the bytes read from the file so far after
// each block read (before its rows are handed over).
using TRecordProgress = std::function<void(std::uint64_t aBytes)>;
TRecordReadResult ReadRecording(const std::string& aPath, const TRecordVisitor& aVisitor,
                                const TRecordProgress& aProgress);

// The header line a recording starts with, without its line break.
std::string RecordingHeader();

// What a time without an offset from UTC means.
enum TTimeWithoutOffset : std::uint8_t {
    twoRefused,  // no time: a recording's rows always carry their offset
    twoLocal,    // the machine's local time (a time typed by a person)
};

// An ISO 8601 time as the recording writes it, "2026-12-16T05:33:12.345+03:00":
// the date, then optionally "T" (or a space) and HH:MM[:SS[.fraction]], then
// "Z", "+HH:MM", "-HH:MM" or "+HHMM" (or nothing, as aWithoutOffset says).
// The fraction counts to the millisecond (further digits are dropped).
// nullopt for anything else, or a date or time that does not exist.
std::optional<TRecordTime> ParseIsoTime(std::string_view aText, TTimeWithoutOffset aWithoutOffset);
