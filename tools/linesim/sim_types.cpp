#include "sim_types.h"

#include <array>

namespace linesim {

namespace {

constexpr std::array<std::string_view, 2> kFamilyNames = {"rt40", "zlt"};
constexpr std::array<std::string_view, kSimCommandCount> kCommandNames = {
    "address",   "set-address", "set-speed",   "angle-x", "angle-y", "set-zero-mode",
    "zero-mode", "set-filter",  "temperature", "save",    "factory", "unknown"};
constexpr std::array<std::string_view, kFaultKindCount> kFaultNames = {"silent", "delay", "late", "bad-checksum",
                                                                       "cut",    "split", "stray"};

template <typename TEnum, std::size_t N>
std::optional<TEnum> FromName(const std::array<std::string_view, N>& aNames, std::string_view aName) {
    for (std::size_t i = 0; i < N; ++i) {
        if (aNames[i] == aName) return static_cast<TEnum>(i);
    }
    return std::nullopt;
}

}  // namespace

std::string_view FamilyName(TSensorFamily aFamily) { return kFamilyNames.at(aFamily); }
std::string_view CommandName(TSimCommand aCommand) { return kCommandNames.at(aCommand); }
std::string_view FaultKindName(TFaultKind aKind) { return kFaultNames.at(aKind); }

std::optional<TSensorFamily> FamilyFromName(std::string_view aName) {
    return FromName<TSensorFamily>(kFamilyNames, aName);
}

std::optional<TSimCommand> CommandFromName(std::string_view aName) {
    return FromName<TSimCommand>(kCommandNames, aName);
}

std::optional<TFaultKind> FaultKindFromName(std::string_view aName) { return FromName<TFaultKind>(kFaultNames, aName); }

}  // namespace linesim
