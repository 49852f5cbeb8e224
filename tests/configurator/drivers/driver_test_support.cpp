/*
 * Gives the driver tests temporary folders, copies of the fixture libraries and a readable record
 * of what those libraries did. Setup and cleanup hang on object lifetime: constructors change the
 * file system, the environment or the current folder, and destructors clean up. The environment
 * and the current folder belong to the whole process, so two overlapping TFixtureEvents would
 * share one variable.
 */
#include "driver_test_support.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string FixtureFileName(const std::string& aFixture) { return aFixture + TARVEL_FIXTURE_SUFFIX; }

std::string FixturePath(const std::string& aFixture) {
    return (fs::path(TARVEL_FIXTURE_DIR) / FixtureFileName(aFixture)).string();
}

bool IsLibraryLoaded(const std::string& aPath) {
    // RTLD_NOLOAD finds a loaded library without loading it, but does take a
    // reference, which goes back at once.
    void* handle = dlopen(aPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

TTempFolder::TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarvel-drivers-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
    // writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Canonical, so paths compare equal to what the code under test builds.
    fPath = fs::canonical(pattern);
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    fs::remove_all(fPath, ignored);
}

std::string TTempFolder::CopyFixture(const std::string& aFixture, const std::string& aName) const {
    const fs::path target = fPath / aName;
    // Throws if the target already exists or its folder is missing, so subfolders must be created
    // first.
    fs::copy_file(FixturePath(aFixture), target);
    return target.string();
}

void TTempFolder::WriteText(const std::string& aName, const std::string& aText) const {
    std::ofstream(fPath / aName) << aText;
}

TFixtureEvents::TFixtureEvents() { setenv("TARVEL_FIXTURE_LOG", fFolder.File("events.log").c_str(), 1); }

TFixtureEvents::~TFixtureEvents() { unsetenv("TARVEL_FIXTURE_LOG"); }

std::vector<std::pair<std::string, std::string>> TFixtureEvents::Read() const {
    std::vector<std::pair<std::string, std::string>> events;
    // A log not yet written fails to open, which leaves the list empty; otherwise words are taken
    // in pairs, and a last word without a partner is dropped.
    std::ifstream file(fFolder.File("events.log"));
    std::string fixture, event;
    while (file >> fixture >> event) events.emplace_back(fixture, event);
    return events;
}

int TFixtureEvents::Count(const std::string& aFixture, const std::string& aEvent) const {
    int count = 0;
    for (const auto& [fixture, event] : Read())
        if (fixture == aFixture && event == aEvent) ++count;
    return count;
}

std::vector<std::string> TFixtureEvents::Loaded() const {
    std::vector<std::string> loaded;
    for (const auto& [fixture, event] : Read())
        if (event == "load") loaded.push_back(fixture);
    return loaded;
}

// fSaved is initialised before the body changes folder, so it holds the place to return to.
TCurrentFolder::TCurrentFolder(const fs::path& aFolder) : fSaved(fs::current_path()) { fs::current_path(aFolder); }

TCurrentFolder::~TCurrentFolder() {
    std::error_code ignored;
    fs::current_path(fSaved, ignored);
}
