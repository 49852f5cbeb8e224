#include "driver_folder.h"

#include <filesystem>

#include "driver_discovery.h"
#include "utf8_path.h"

std::string ChooseDriverFolder(const std::string& aProgramFolder, const std::string& aInstalledRelative) {
    if (aInstalledRelative.empty() || !FindDriverFiles(aProgramFolder).empty()) return aProgramFolder;
    const std::filesystem::path program = PathFromUtf8(aProgramFolder);
    if (!program.is_absolute()) return aProgramFolder;
    // Lexically is enough: the system gives the program's folder with every
    // link resolved, so "<bindir>/.." is the prefix.
    const std::filesystem::path installed = (program / PathFromUtf8(aInstalledRelative)).lexically_normal() / "";
    const std::string folder = Utf8FromPath(installed);
    return FindDriverFiles(folder).empty() ? aProgramFolder : folder;
}

std::string InstalledDriverFolderRelative() { return TARVEL_INSTALLED_DRIVERS_RELATIVE; }

std::string DriverFolder() { return ChooseDriverFolder(ProgramFolder(), InstalledDriverFolderRelative()); }
