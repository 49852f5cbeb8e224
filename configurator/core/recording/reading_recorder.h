// The recording of readings: the rows of tarvel-cli's read in CSV (the same
// columns, the same formatting), one per poll cycle and sensor, in a file
// that grows row by row. Plain C++, no Qt: the window and tarvel-cli share it.
//
// The file is UTF-8 without a byte order mark, with a header line. An
// existing file with the same header is appended to; one with another header
// is refused, so that two tables never mix. Each row is written, flushed and
// then synced to the disk (fsync; _commit on Windows) before Write returns:
// a pulled plug loses at most the row being written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "line_reports.h"
#include "record_writer.h"

// Seconds of arc in a degree: the angles' other units, in the rows as in
// what the clients show (line_constants.h names it for them).
inline constexpr double kArcSecondsPerDegree = 3600.0;

// A poll cycle's time as a reading's row writes it (the window's recording
// and tarvel-cli's rows alike): aTime in the local time zone, to the
// millisecond (cut, not rounded), with its offset from UTC,
// "2026-12-16T08:33:12.345+03:00"; empty when the system cannot break it
// down.
std::string CycleTimeText(std::chrono::system_clock::time_point aTime);
// "2026-12-16T05:33:12.345+03:00": aLocal with its milliseconds and its
// offset from UTC in minutes (east positive).
std::string IsoTimeText(const std::tm& aLocal, int aMillis, int aOffsetMinutes);
// The offset of a local time from the UTC time of the same instant, in
// minutes (east positive).
int UtcOffsetMinutes(const std::tm& aLocal, const std::tm& aUtc);

// The columns of a read: time, address, driver, x, y, units, temp1, temp2,
// result. aDriverWidth is the driver column's width in the text format.
std::vector<TColumn> ReadingColumns(std::size_t aDriverWidth = 0);
// A reading's values in those columns: angles in arc seconds when
// aArcSeconds (degrees otherwise), temperatures to hundredths, a value not
// read left empty, and the result of the first reading that failed ("ОК."
// when none did).
std::vector<TFieldValue> ReadingValues(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds);
// The result a reading's row carries (see ReadingValues).
TCommandResult ReadingResult(const TPollReading& aReading);

enum TRecordingFailure : std::uint8_t {
    rfNone,
    rfOpen,         // the file does not open for writing
    rfOtherHeader,  // the file holds another table
    rfWrite,        // a write, a flush or a sync failed (a full disk...)
};

class TReadingRecorder {
public:
    TReadingRecorder() = default;
    ~TReadingRecorder();
    TReadingRecorder(const TReadingRecorder&) = delete;
    TReadingRecorder& operator=(const TReadingRecorder&) = delete;

    // Opens aPath (UTF-8) as given, for appending; writes the header into a
    // new or empty file. False, with Failure and ErrorCode, when it fails;
    // the recorder is closed then.
    bool Open(const std::string& aPath);
    // One row; false, with Failure and ErrorCode, when it fails (the
    // recorder stays open: the next row may find room again).
    bool Write(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds);
    void Close();

    bool IsOpen() const { return fFile != nullptr; }
    const std::string& Path() const { return fPath; }
    TRecordingFailure Failure() const { return fFailure; }
    // The system's error number of the failure (errno); 0 for rfOtherHeader.
    int ErrorCode() const { return fErrorCode; }
    // The system's words for ErrorCode.
    std::string ErrorText() const;

private:
    bool WriteText(const std::string& aText);
    bool Fail(TRecordingFailure aFailure, int aErrorCode);

    std::FILE* fFile = nullptr;
    std::string fPath;
    TRecordWriter fWriter{ofCsv, ReadingColumns()};
    TRecordingFailure fFailure = rfNone;
    int fErrorCode = 0;
    bool fCutShort = false;  // the last write left part of its text behind
};

// The platform's side (reading_file_posix.cpp, reading_file_win32.cpp).
// fopen of a UTF-8 path.
std::FILE* OpenFileUtf8(const std::string& aPath, const char* aMode);
// What is flushed of aFile to the disk itself; false (errno set) if not.
bool SyncFileToDisk(std::FILE* aFile);
// aTime broken down as local time and as UTC; false when the system cannot.
bool BreakDownTime(std::time_t aTime, std::tm& aLocal, std::tm& aUtc);
