#include <time.h>
#include <unistd.h>

#include "reading_recorder.h"

std::FILE* OpenFileUtf8(const std::string& aPath, const char* aMode) { return std::fopen(aPath.c_str(), aMode); }

bool SyncFileToDisk(std::FILE* aFile) {
    // A terminal or a pipe has no disk behind it.
    return fsync(fileno(aFile)) == 0 || errno == EINVAL || errno == EROFS;
}

bool BreakDownTime(std::time_t aTime, std::tm& aLocal, std::tm& aUtc) {
    return ::localtime_r(&aTime, &aLocal) != nullptr && ::gmtime_r(&aTime, &aUtc) != nullptr;
}
