// Paths travel as UTF-8 std::string; std::filesystem converts them to the
// platform's own form (UTF-16 on Windows, the same bytes elsewhere).
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path PathFromUtf8(const std::string& aText) {
    return std::filesystem::path(std::u8string(aText.begin(), aText.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& aPath) {
    const std::u8string text = aPath.u8string();
    return std::string(text.begin(), text.end());
}
