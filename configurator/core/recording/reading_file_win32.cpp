#include <io.h>

#include <cerrno>
#include <string>

#include "reading_recorder.h"
#include "utf8_path.h"

std::FILE* OpenFileUtf8(const std::string& aPath, const char* aMode) {
    const std::wstring mode(aMode, aMode + std::char_traits<char>::length(aMode));
    return _wfopen(PathFromUtf8(aPath).c_str(), mode.c_str());
}

bool SyncFileToDisk(std::FILE* aFile) { return _commit(_fileno(aFile)) == 0 || errno == EBADF; }

bool BreakDownTime(std::time_t aTime, std::tm& aLocal, std::tm& aUtc) {
    return ::localtime_s(&aLocal, &aTime) == 0 && ::gmtime_s(&aUtc, &aTime) == 0;
}
