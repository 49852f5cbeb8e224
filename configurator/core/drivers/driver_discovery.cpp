#include "driver_discovery.h"

#include <algorithm>

#include "driver_files.h"
#include "utf8_path.h"

std::vector<std::string> FindDriverFiles(const std::string& aFolder) {
    const std::filesystem::path folder = PathFromUtf8(aFolder);
    if (!folder.is_absolute()) return {};

    // The platform lists in no particular order; the file name fixes the order
    // of the driver list, of the driver combo box and of the automatic search.
    std::vector<std::string> names = ListDriverFileNames(folder);
    std::sort(names.begin(), names.end());

    std::vector<std::string> files;
    files.reserve(names.size());
    for (const std::string& name : names) files.push_back(Utf8FromPath(folder / PathFromUtf8(name)));
    return files;
}

void DiscoverDrivers(TInclinometerDrivers& aDrivers, const std::string& aFolder, TCustomDeviceTransport* aTransport,
                     const std::function<void(TInclinometerDriver&)>& aOnDriverAdded) {
    for (const std::string& file : FindDriverFiles(aFolder)) {
        TInclinometerDriver* driver = aDrivers.TryAddDriver(file, aTransport);
        if (driver != nullptr && aOnDriverAdded) aOnDriverAdded(*driver);
    }
}
