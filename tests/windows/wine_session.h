// A Wine session of our own for one run of the Wine tests: a fresh prefix in
// a temporary folder, its wine server kept running until the end, then the
// server ended and the folder removed. Windows programs run in it with
// their output captured; COM ports of the prefix map onto Unix devices.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"

class TWineSession {
public:
    // Makes the temporary folder; throws std::runtime_error when it cannot.
    TWineSession();
    // Ends the server of the prefix, and only that, then removes the folder.
    ~TWineSession();
    // Starts the prefix's server and makes the prefix; on failure aError
    // says what failed, with the setup's own output.
    bool Start(std::string& aError);
    TWineSession(const TWineSession&) = delete;
    TWineSession& operator=(const TWineSession&) = delete;

    const std::filesystem::path& Prefix() const { return fPrefix; }

    // Runs aProgram (a Windows program, by its Unix path) with aArgs under
    // wine64 to its end; aEnvironment ("NAME=value") is added to Wine's own.
    TCliResult Run(const std::filesystem::path& aProgram, const std::vector<std::string>& aArgs,
                   const std::vector<std::string>& aEnvironment = {}) const;

    // Wine links the COM ports it finds on the machine (/dev/ttyS0 as COM1
    // and so on) into every new prefix. The tests must never open the
    // machine's own ports, so those links go as soon as the prefix is made,
    // and again before each run in case the session started anew.
    void RemoveMachinePorts() const;

private:
    std::filesystem::path SetupLog() const { return fFolder / "setup.log"; }
    std::vector<std::string> Environment(const std::vector<std::string>& aExtra) const;
    // Runs a Wine tool with its output appended to the setup log; false when
    // it did not end with 0.
    bool RunTool(const std::vector<std::string>& aArgs) const;

    std::filesystem::path fFolder;
    std::filesystem::path fPrefix;
    bool fServerStarted = false;
};

// COM<aNumber> of the session's prefix mapped onto aDevice (a symbolic link
// dosdevices/com<aNumber>) while it lives.
class TWineComPort {
public:
    TWineComPort(const TWineSession& aSession, int aNumber, const std::string& aDevice);
    ~TWineComPort();
    TWineComPort(const TWineComPort&) = delete;
    TWineComPort& operator=(const TWineComPort&) = delete;

    const std::string& Name() const { return fName; }  // "COM200"

private:
    std::filesystem::path fLink;
    std::string fName;
};
