// Finding the driver libraries of the program's folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "inclinometer_drivers.h"

// Folder of the running program's own executable (UTF-8), with a trailing
// separator; empty when the system cannot tell.
std::string ProgramFolder();

// Full paths of the ordinary files of aFolder matching the platform's library
// pattern ("*.so" on Linux, case-sensitive; "*.dll" on Windows, any case),
// sorted by file name (byte order of the UTF-8 names). Left out: directories,
// hidden files (dot-files on Linux), system files, symbolic links. An empty
// or relative aFolder yields nothing: it would mean the current folder.
std::vector<std::string> FindDriverFiles(const std::string& aFolder);

// Tries every file of FindDriverFiles(aFolder), in that order, with
// aDrivers.TryAddDriver and calls aOnDriverAdded (when set) for each driver
// kept, right after it is added. Refused files are passed over silently. The
// list is not cleared first. An error raised by a library (TDriverLibraryError)
// ends the scan; the drivers kept until then stay in the list.
void DiscoverDrivers(TInclinometerDrivers& aDrivers, const std::string& aFolder, TCustomDeviceTransport* aTransport,
                     const std::function<void(TInclinometerDriver&)>& aOnDriverAdded);
