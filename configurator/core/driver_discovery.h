// Finding the driver libraries of the program's folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "inclinometer_drivers.h"

// Folder of the running program's own executable, with a trailing separator.
std::string ProgramFolder();

// Ordinary files of aFolder matching the platform's library pattern ("*.so"
// on Linux, "*.dll" on Windows), skipping directories, hidden and system
// files, sorted by file name. Full paths.
std::vector<std::string> FindDriverFiles(const std::string& aFolder);

// Tries every file of FindDriverFiles(aFolder) with TryAddDriver and calls
// aOnDriverAdded for each driver kept, in order.
void DiscoverDrivers(TInclinometerDrivers& aDrivers, const std::string& aFolder,
                     TCustomDeviceTransport* aTransport,
                     const std::function<void(TInclinometerDriver&)>& aOnDriverAdded);
