#include "port_open_words.h"

#include "line_format.h"
#include "line_messages.h"

namespace {

namespace lm = line_messages;

std::string HolderText(const TPortHolder& aHolder) {
    return aHolder.fProgram + " (PID " + std::to_string(aHolder.fPid) + ")";
}

std::string PermissionLine(const std::string& aPortName, const TPortOpenError& aError, TGroupAccess aAccess) {
    const std::string& group = aError.fDeviceGroup;
    if (group.empty()) return FormatLine(lm::kOpenNoPermission, {aPortName});
    switch (aAccess) {
    case gaJoinHelps: return FormatLine(lm::kOpenJoinGroup, {aPortName, group, group});
    case gaLogInAgain: return FormatLine(lm::kOpenLogInAgain, {aPortName, group});
    case gaNoHelp: return FormatLine(lm::kOpenGroupNoHelp, {aPortName, group});
    case gaUnknown: break;
    }
    return FormatLine(lm::kOpenNoPermission, {aPortName});
}

}  // namespace

std::string PortHoldersText(const std::vector<TPortHolder>& aHolders) {
    std::string text;
    for (const TPortHolder& holder : aHolders) {
        if (!text.empty()) text += ", ";
        text += HolderText(holder);
    }
    return text;
}

std::string PortOpenCauseLine(const std::string& aPortName, std::uint32_t aBaudRate,
                              const TPortOpenError& aError, const TPortOpenFacts& aFacts) {
    switch (aError.fCause) {
    case pocMissing: return FormatLine(lm::kOpenMissing, {aPortName});
    case pocBusy:
        if (aFacts.fHolders.size() == 1) {
            const TPortHolder& holder = aFacts.fHolders.front();
            return FormatLine(lm::kOpenBusyBy, {aPortName, holder.fProgram, holder.fPid});
        }
        if (!aFacts.fHolders.empty())
            return FormatLine(lm::kOpenBusyByMany, {aPortName, PortHoldersText(aFacts.fHolders)});
        return FormatLine(lm::kOpenBusy, {aPortName});
    case pocNoPermission: return PermissionLine(aPortName, aError, aFacts.fGroupAccess);
    case pocNotSerial: return FormatLine(lm::kOpenNotSerial, {aPortName});
    case pocSpeedRefused: return FormatLine(lm::kOpenSpeedRefused, {aPortName, aBaudRate});
    case pocAlreadyOpen: return lm::kOpenAlreadyOpen;
    case pocNone:
    case pocOther: break;
    }
    std::string why = aError.fSystemCode != 0 ? "ошибка " + std::to_string(aError.fSystemCode) : std::string();
    if (!aError.fSystemText.empty()) why += (why.empty() ? "" : ": ") + aError.fSystemText;
    return FormatLine(lm::kOpenOther, {aPortName, why.empty() ? std::string(lm::kOpenUnknown) : why});
}
