// Shared by the driver tests: the fixture libraries, the loader's own view of
// what is loaded, temporary folders and the fixtures' event log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "device_command.h"

// "fixture_valid_a" -> its file name and full path in the fixture folder.
std::string FixtureFileName(const std::string& aFixture);
std::string FixturePath(const std::string& aFixture);

// Whether the dynamic loader holds the library at this path right now.
bool IsLibraryLoaded(const std::string& aPath);

// A fresh folder, removed with everything in it at the end.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return fPath; }
    std::string Text() const { return fPath.string(); }
    std::string File(const std::string& aName) const { return (fPath / aName).string(); }

    // A copy of a fixture library under aName; returns its path.
    std::string CopyFixture(const std::string& aFixture, const std::string& aName) const;
    void WriteText(const std::string& aName, const std::string& aText) const;

private:
    std::filesystem::path fPath;
};

// Points TARVEL_FIXTURE_LOG at a fresh file while it lives.
class TFixtureEvents {
public:
    TFixtureEvents();
    ~TFixtureEvents();
    TFixtureEvents(const TFixtureEvents&) = delete;
    TFixtureEvents& operator=(const TFixtureEvents&) = delete;

    // How often aFixture logged aEvent ("load", "unload", "create", "destroy", "get").
    int Count(const std::string& aFixture, const std::string& aEvent) const;
    // The fixtures in the order in which they were loaded.
    std::vector<std::string> Loaded() const;

private:
    std::vector<std::pair<std::string, std::string>> Read() const;

    TTempFolder fFolder;
};

// Runs the current folder elsewhere while it lives.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::filesystem::path& aFolder);
    ~TCurrentFolder();
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    std::filesystem::path fSaved;
};

// Carries nothing, answers crOK and counts the commands.
class TCountingTransport : public TCustomDeviceTransport {
public:
    TCommandResult SendCommand(TCustomDeviceCommand&) override {
        ++fCommands;
        return crOK;
    }
    int fCommands = 0;
};
