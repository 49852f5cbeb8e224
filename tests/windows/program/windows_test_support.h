// What the Windows tests share: the program's folder and the fixture DLLs,
// temporary folders, the loader's view of a module, the fixtures' event log,
// and whether the program runs under Wine.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The folder of this program, where the real drivers lie beside it.
std::filesystem::path TestProgramFolder();
// "fixture_valid_a" -> its path in the fixtures' folder.
std::filesystem::path FixturePath(const std::string& aFixture);

// Wine tells itself apart by an export of its ntdll that Windows lacks.
bool RunningUnderWine();

// Whether the loader holds a module loaded from this path right now.
bool IsModuleLoaded(const std::filesystem::path& aPath);

// Paths as the line library takes them (UTF-8).
std::string Utf8(const std::filesystem::path& aPath);

// A fresh folder under the system's temporary folder, removed at the end.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return fPath; }
    std::filesystem::path File(const std::wstring& aName) const { return fPath / aName; }
    // A copy of a fixture or of any file under aName; returns its path.
    std::filesystem::path Copy(const std::filesystem::path& aFrom, const std::wstring& aName) const;
    std::filesystem::path WriteText(const std::wstring& aName, const std::string& aText) const;
    // Sets the file's attributes and checks that they stuck: Wine keeps them
    // in an extended attribute of the Unix file, which needs a file system
    // that has them.
    void Mark(const std::wstring& aName, DWORD aAttributes) const;

private:
    std::filesystem::path fPath;
};

// Points TARVEL_FIXTURE_LOG, which the fixture DLLs append their events to,
// at a fresh file while it lives.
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
