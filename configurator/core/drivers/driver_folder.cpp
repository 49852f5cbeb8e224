#include "driver_folder.h"

#include <filesystem>

#include "driver_discovery.h"
#include "utf8_path.h"

std::string ChooseDriverFolder(const std::string& aProgramFolder, const std::string& aInstalledRelative) {
    if (aInstalledRelative.empty() || !FindDriverFiles(aProgramFolder).empty()) return aProgramFolder;
    const std::filesystem::path program = PathFromUtf8(aProgramFolder);
    if (!program.is_absolute()) return aProgramFolder;
    // Lexically: the program's folder comes resolved from the system, and
    // "<bindir>/.." must stay the prefix even where bindir is a link.
    const std::filesystem::path installed = (program / PathFromUtf8(aInstalledRelative)).lexically_normal() / "";
    const std::string folder = Utf8FromPath(installed);
    return FindDriverFiles(folder).empty() ? aProgramFolder : folder;
}

std::string InstalledDriverFolderRelative() { return TARVEL_INSTALLED_DRIVERS_RELATIVE; }

std::string DriverFolder() { return ChooseDriverFolder(ProgramFolder(), InstalledDriverFolderRelative()); }
