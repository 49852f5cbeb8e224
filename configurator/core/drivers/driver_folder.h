// Which folder a program loads its driver libraries from: its own, or the
// folder an installed package keeps them in.
#pragma once

#include <string>

// aProgramFolder when it holds a driver library (a build's output folder, a
// copied folder: what it holds is what the operator put there); else the
// installed drivers folder, aInstalledRelative taken from aProgramFolder
// ("../lib/x86_64-linux-gnu/tarvel/drivers" for /usr/bin), normalised and
// with a trailing separator, when that holds one; else aProgramFolder, the
// folder the words "no driver library in" then name, as they did before
// there was an installed folder. An empty aInstalledRelative, or a relative
// or empty aProgramFolder, gives aProgramFolder.
std::string ChooseDriverFolder(const std::string& aProgramFolder, const std::string& aInstalledRelative);

// The installed drivers folder relative to the programs' folder, as this
// build installs them (GNUInstallDirs' bindir and libdir).
std::string InstalledDriverFolderRelative();

// ChooseDriverFolder for the running program and this build's installed
// drivers folder: what the window and tarvel-cli load.
std::string DriverFolder();
