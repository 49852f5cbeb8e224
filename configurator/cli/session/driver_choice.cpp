/*
 * Turns a driver query into an index by three tests that go from strict to loose: device name,
 * library file name or stem, then a part of the file name. A looser test runs only when the
 * stricter ones found nothing, so it cannot make an exact match ambiguous. A single match gives
 * the index; none or several end in a TUsageError that lists the choices.
 */
#include "driver_choice.h"

#include "cli_text.h"

namespace {

// "auto, "Device A" (Lib_A), "Device B" (Lib_B)".
std::string Choices(const std::vector<std::string>& aNames, const std::vector<std::string>& aFiles) {
    std::string text = "auto";
    for (std::size_t i = 0; i < aNames.size(); ++i) {
        text += ", \"" + aNames[i] + "\"";
        // aFiles may be shorter than aNames; a driver without a file is listed by its name alone.
        if (i < aFiles.size() && !aFiles[i].empty()) text += " (" + LibraryStem(aFiles[i]) + ")";
    }
    return text;
}

// The indices of the drivers that aFits accepts.
template <class TFits>
std::vector<std::int32_t> Matching(std::size_t aCount, TFits aFits) {
    std::vector<std::int32_t> found;
    for (std::size_t i = 0; i < aCount; ++i)
        if (aFits(i)) found.push_back(static_cast<std::int32_t>(i));
    return found;
}

}  // namespace

std::string LibraryFileName(std::string_view aFile) {
    const std::size_t slash = aFile.find_last_of("/\\");
    if (slash != std::string_view::npos) aFile.remove_prefix(slash + 1);
    return std::string(aFile);
}

std::string LibraryStem(std::string_view aFile) {
    std::string name = LibraryFileName(aFile);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.so.1" becomes "a.so". A name whose only dot comes first,
    // such as ".so", stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::int32_t ChooseDriver(std::string_view aQuery, const std::vector<std::string>& aNames,
                          const std::vector<std::string>& aFiles, TCliCommand aCommand) {
    const std::string query = FoldCase(aQuery);
    if (query == "auto") return -1;
    // A driver linked into the program has no file: "" matches nothing.
    const auto file = [&aFiles](std::size_t aIndex) { return aIndex < aFiles.size() ? aFiles[aIndex] : std::string(); };
    std::vector<std::int32_t> found =
        Matching(aNames.size(), [&](std::size_t i) { return FoldCase(aNames[i]) == query; });
    if (found.empty()) {
        found = Matching(aNames.size(), [&](std::size_t i) {
            return !file(i).empty() &&
                   (FoldCase(LibraryFileName(file(i))) == query || FoldCase(LibraryStem(file(i))) == query);
        });
    }
    if (found.empty()) {
        found = Matching(aNames.size(), [&](std::size_t i) {
            return !file(i).empty() && FoldCase(LibraryFileName(file(i))).find(query) != std::string::npos;
        });
    }
    // Two drivers with the same device name both match the first test, so they end in the error
    // below and not in a looser test.
    if (found.size() == 1) return found.front();
    const std::string what = found.empty() ? " names no driver" : " fits more than one driver";
    throw TUsageError("--driver \"" + std::string(aQuery) + "\"" + what + "; choices: " + Choices(aNames, aFiles),
                      aCommand);
}
