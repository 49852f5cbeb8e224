// The engine on the simulated line with the program's own driver libraries:
// the fixture the tests of each command on a line share.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "linesim.h"

// The device names of the two driver libraries.
inline const std::string kRT40 = "Инклинометр цифровой ВЕКТ РТ40";
inline const std::string kZLT = "Инклинометр цифровой ВЕКТ. ЗЛТ";
// Their indices in load (file-name) order.
inline constexpr std::int32_t kRT40Driver = 0;
inline constexpr std::int32_t kZLTDriver = 1;
inline constexpr std::int32_t kEveryDriver = -1;

// Answers of a few bytes take well under a millisecond at this speed, so a
// short read timeout only costs time where nobody answers.
inline constexpr std::uint32_t kLineBaudRate = 115200;
inline constexpr std::int32_t kDelayMs = TComPortDeviceTransport::kMinDelayBeforeReadMs;
inline constexpr std::uint32_t kReadTimeoutMs = 20;

inline std::string Text(TCommandResult aResult) { return std::to_string(aResult); }

class LineEngineOnLineTest : public ::testing::Test {
protected:
    // A running line with these sensors, all at kLineBaudRate, and an engine
    // with the program's drivers loaded.
    // aLinkPath: also reachable through a symbolic link there (a name that
    // outlives the pseudo-terminal, as a by-id name outlives an adapter).
    void StartLine(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors,
                   const std::string& aLinkPath = {}) {
        StartLine(Configs(aSensors), aLinkPath);
    }
    void StartLine(const std::vector<linesim::TSensorConfig>& aSensors, const std::string& aLinkPath = {}) {
        StartSimulator(aSensors, aLinkPath);
        fEngine = std::make_unique<TLineEngine>(fListener);
        const char* folder = std::getenv("TARVEL_BIN_DIR");
        ASSERT_NE(folder, nullptr) << "TARVEL_BIN_DIR names the program's folder";
        std::vector<std::string> added;
        const std::vector<std::string> names =
            fEngine->LoadDrivers(folder, [&added](const std::string& aName) { added.push_back(aName); });
        ASSERT_EQ(names, (std::vector<std::string>{kRT40, kZLT}));
        EXPECT_EQ(added, names);
        EXPECT_EQ(fEngine->DriverNames(), names);
    }

    static std::vector<linesim::TSensorConfig> Configs(
        std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors) {
        std::vector<linesim::TSensorConfig> sensors;
        for (const auto& [family, address] : aSensors)
            sensors.push_back({.fFamily = family, .fAddress = address, .fBaudRate = kLineBaudRate});
        return sensors;
    }
    void StartSimulator(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors,
                        const std::string& aLinkPath = {}) {
        StartSimulator(Configs(aSensors), aLinkPath);
    }
    void StartSimulator(const std::vector<linesim::TSensorConfig>& aSensors, const std::string& aLinkPath = {}) {
        fLine = std::make_unique<linesim::TLineSim>(aSensors, linesim::TLineOptions{.fLinkPath = aLinkPath});
        fLine->Start();
    }

    // Opens the line (by aPath, else its own path); the journal starts after it.
    void OpenLine(const std::string& aPath, std::int32_t aDelayMs = kDelayMs, const TPortOptions& aOptions = {}) {
        const std::string path = aPath.empty() ? fLine->ClientPath() : aPath;
        fEngine->OpenPort(path, kLineBaudRate, aDelayMs, 1000, aOptions);
        ASSERT_TRUE(AwaitIdle());
        ASSERT_EQ(fJournal.Entries(), (TEntries{"start open", "open " + path + " 115200", "idle"}));
        fJournal.Clear();
        fIdles = 0;
    }

    // Waits for the next LineIdle.
    bool AwaitIdle() { return fJournal.Await("idle", ++fIdles); }

    // Runs a range search and returns what it found.
    TFoundSensors Search(std::int32_t aDriverIndex, std::uint8_t aFrom, std::uint8_t aTill) {
        fEngine->StartSearch(aDriverIndex, aFrom, aTill, kReadTimeoutMs);
        EXPECT_TRUE(AwaitIdle());
        const std::vector<TFoundSensors> finishes = fListener.Finishes();
        return finishes.empty() ? TFoundSensors{} : finishes.back();
    }

    std::size_t AddressRequests(linesim::TSensorFamily aFamily) const {
        return fLine->RequestCount({.fFamily = aFamily, .fCommand = linesim::scGetAddress});
    }

    // The highest address asked on the line, 0 for none.
    int HighestAddressAsked() const {
        int highest = 0;
        for (const linesim::TRequestRecord& record : fLine->Requests())
            highest = std::max(highest, int(record.fRequest.fAddress));
        return highest;
    }

    TJournal fJournal;
    TRecordingListener fListener{fJournal};
    std::unique_ptr<linesim::TLineSim> fLine;  // outlives the engine
    std::unique_ptr<TLineEngine> fEngine;
    std::size_t fIdles = 0;
};

// A path for the line's link, unique to this test process.
inline std::string LinkPath(const char* aName) {
    return (std::filesystem::temp_directory_path() / ("tarvel-engine-" + std::to_string(::getpid()) + "-" + aName))
        .string();
}
