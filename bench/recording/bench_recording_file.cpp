/*
 * Produces the benchmark's CSV recording, times `wc -l` over a file as a yardstick, and reads the
 * command line that picks the file and its size. The rows are computed from their index alone,
 * without clock or random input, so equal row counts give the same data in each run. The option
 * parser has to accept the path before the timing uses it, as the path is pasted into a shell
 * command.
 */
#include "bench_recording_file.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "command_result.h"
#include "data_text.h"
#include "record_reader.h"

bool WriteRecording(const std::string& aPath, long long aRows) {
    std::FILE* file = std::fopen(aPath.c_str(), "wb");
    if (!file) return false;
    std::fputs((RecordingHeader() + "\n").c_str(), file);
    const std::time_t start = 1797724800;  // 2026-12-20T00:00:00Z
    std::string line;
    char time[96];
    for (long long i = 0; i < aRows; ++i) {
        const long long second = i / kBenchSensors;
        const int sensor = static_cast<int>(i % kBenchSensors);
        // The +03:00 shift is added by hand and split with gmtime_r, so the machine's own time
        // zone has no effect: row 0 reads 03:00:00.000.
        const std::time_t local = start + second + 3 * 3600;
        std::tm broken{};
        gmtime_r(&local, &broken);
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03d+03:00", broken.tm_year + 1900,
                      broken.tm_mon + 1, broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec, sensor * 110);
        line.assign(time);
        line += ",";
        line += std::to_string(sensor + 1);
        line += sensor % 2 ? ",Инклинометр цифровой ВЕКТ. ЗЛТ," : ",Инклинометр цифровой ВЕКТ РТ40,";
        // As 1000 is a multiple of 8, these rows all fall to sensor 8 (999 % 8 = 7, plus 1). Their
        // four values stay empty but the commas remain, which keeps the column count.
        if (i % 1000 == 999) {
            line += ",,deg,,,";
            line += CommandResultText[crNoAnswer];
        } else {
            const double t = double(second);
            line += NumberText(0.25 * sensor + 0.01 * std::sin(t / 600.0) + 1e-4 * double(i % 7));
            line += ",";
            line += NumberText(-1.5 + 0.02 * std::cos(t / 900.0) - 1e-4 * double(i % 5));
            line += ",deg,";
            line += NumberText(RoundToHundredths(20.0 + 3.0 * std::sin(t / 43200.0)));
            line += ",";
            line += NumberText(RoundToHundredths(21.0 + 3.0 * std::sin(t / 43200.0)));
            line += ",";
            line += CommandResultText[crOK];
        }
        line += "\n";
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) {
            std::fclose(file);
            return false;
        }
    }
    // Buffered rows may reach the disk only here, so a failed close counts as a failed write.
    return std::fclose(file) == 0;
}

double TimeWcL(const std::string& aPath) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "wc -l < '" + aPath + "' > /dev/null";
    if (std::system(command.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ParseBenchFileOptions(int argc, char** argv, const char* aProgram, const char* aDefaultName,
                           TBenchFileOptions& aOptions) {
    aOptions.fPath = (std::filesystem::temp_directory_path() / aDefaultName).string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A trailing --file without a path falls through to atoll, which yields 0 rows and so the
        // usage line, unless a later number replaces it.
        if (arg == "--file" && i + 1 < argc)
            aOptions.fPath = argv[++i];
        else if (arg == "--keep")
            aOptions.fKeep = true;
        else if (arg == "--reuse")
            aOptions.fReuse = aOptions.fKeep = true;
        else
            aOptions.fRows = std::atoll(arg.c_str());
    }
    // The path goes into a shell command (wc -l) in single quotes.
    if (aOptions.fRows <= 0 || aOptions.fPath.find('\'') != std::string::npos) {
        std::fprintf(stderr, "usage: %s [ROWS] [--file PATH] [--keep] [--reuse]\n", aProgram);
        return false;
    }
    return true;
}
