// The recording the benchmarks read back: 8 sensors at 1 Hz as the recorder
// writes them, and wc -l over a file to compare a reader with.
#pragma once

#include <string>

constexpr int kBenchSensors = 8;

// The rows as the recorder writes them: local time at +03:00, one round of
// the 8 sensors a second, a failed reading now and then (one in 1000).
bool WriteRecording(const std::string& aPath, long long aRows);

// Wall seconds of `wc -l` over aPath (-1 when it failed).
double TimeWcL(const std::string& aPath);

// What both benchmarks take on their command line: [ROWS] [--file PATH]
// [--keep] [--reuse] (--reuse: read the kept file again if it is there).
struct TBenchFileOptions {
    long long fRows = 10000000;
    std::string fPath;
    bool fKeep = false;
    bool fReuse = false;
};
// The options of argv, the file in the temporary folder by aDefaultName
// unless --file names one; false (after the usage line for aProgram on
// standard error) when they make no sense.
bool ParseBenchFileOptions(int argc, char** argv, const char* aProgram, const char* aDefaultName,
                           TBenchFileOptions& aOptions);
