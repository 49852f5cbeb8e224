// The folder the programs load their drivers from: their own, else the
// installed drivers folder found from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver_discovery.h"
#include "driver_folder.h"
#include "driver_test_support.h"

namespace fs = std::filesystem;

namespace {

// A prefix as an installed package lays it out.
const std::string kRelative = "../lib/x86_64-linux-gnu/tarvel/drivers";

enum TChosen { chProgram, chInstalled };

struct TFolderCase {
    const char* fName;
    std::vector<std::string> fProgramFiles;    // in <prefix>/bin; a trailing "/" makes a folder
    std::vector<std::string> fInstalledFiles;  // in the installed drivers folder
    bool fInstalledExists;
    TChosen fChosen;
};

void Make(const fs::path& aFolder, const std::vector<std::string>& aFiles) {
    fs::create_directories(aFolder);
    for (const std::string& file : aFiles) {
        if (file.ends_with('/')) {
            fs::create_directories(aFolder / file);
        } else {
            std::ofstream(aFolder / file) << "";
        }
    }
}

TEST(DriverFolder, TheProgramsOwnDriversComeFirstThenTheInstalledOnes) {
    const std::vector<TFolderCase> cases = {
        {"own drivers win over installed ones", {"Lib_TiltRT40.so", "tarvel-cli"}, {"Lib_TiltZLT.so"}, true, chProgram},
        {"a folder with only the programs",
         {"tarvel-cli", "Tarvel"},
         {"Lib_TiltRT40.so", "Lib_TiltZLT.so"},
         true,
         chInstalled},
        {"what is no driver file counts for nothing",
         {".hidden.so", "dir.so/", "readme.txt", "x.so.1"},
         {"Lib_TiltZLT.so"},
         true,
         chInstalled},
        {"an installed folder without drivers", {"tarvel-cli"}, {"readme.txt"}, true, chProgram},
        {"no installed folder", {"tarvel-cli"}, {}, false, chProgram},
    };
    for (const TFolderCase& c : cases) {
        SCOPED_TRACE(c.fName);
        const TTempFolder prefix;
        const fs::path bin = prefix.Path() / "bin";
        const fs::path drivers = prefix.Path() / "lib" / "x86_64-linux-gnu" / "tarvel" / "drivers";
        Make(bin, c.fProgramFiles);
        if (c.fInstalledExists) Make(drivers, c.fInstalledFiles);

        const std::string programFolder = (bin / "").string();
        const std::string chosen = ChooseDriverFolder(programFolder, kRelative);
        const std::string expected = c.fChosen == chProgram ? programFolder : (drivers / "").string();
        EXPECT_EQ(chosen, expected);
        // The installed folder comes normalised, so the log and the loader
        // name the drivers by their plain path.
        if (c.fChosen == chInstalled) {
            EXPECT_EQ(FindDriverFiles(chosen).size(), c.fInstalledFiles.size());
            EXPECT_EQ(chosen.find(".."), std::string::npos) << chosen;
        }
    }
}

}  // namespace
