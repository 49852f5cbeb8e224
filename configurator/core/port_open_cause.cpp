#include "port_open_cause.h"

#include <initializer_list>

#include "line_messages.h"

namespace {

namespace lm = line_messages;

// aFormat with its %s and %d filled in order by aArgs (already texts).
std::string Fill(const char* aFormat, std::initializer_list<std::string> aArgs) {
    std::string line;
    auto arg = aArgs.begin();
    for (const char* at = aFormat; *at != '\0'; ++at) {
        if (at[0] == '%' && (at[1] == 's' || at[1] == 'd') && arg != aArgs.end()) {
            line += *arg++;
            ++at;
        } else {
            line += *at;
        }
    }
    return line;
}

std::string HolderText(const TPortHolder& aHolder) {
    return aHolder.fProgram + " (PID " + std::to_string(aHolder.fPid) + ")";
}

std::string PermissionLine(const std::string& aPortName, const TPortOpenError& aError, TGroupAccess aAccess) {
    const std::string& group = aError.fDeviceGroup;
    if (group.empty()) return Fill(lm::kOpenNoPermission, {aPortName});
    switch (aAccess) {
    case gaJoinHelps: return Fill(lm::kOpenJoinGroup, {aPortName, group, group});
    case gaLogInAgain: return Fill(lm::kOpenLogInAgain, {aPortName, group});
    case gaNoHelp: return Fill(lm::kOpenGroupNoHelp, {aPortName, group});
    case gaUnknown: break;
    }
    return Fill(lm::kOpenNoPermission, {aPortName});
}

}  // namespace

TGroupAccess GroupAccessFrom(bool aGroupMayReadWrite, bool aProcessHasGroup, bool aUserInGroup) {
    if (!aGroupMayReadWrite || aProcessHasGroup) return gaNoHelp;
    return aUserInGroup ? gaLogInAgain : gaJoinHelps;
}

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
    case pocMissing: return Fill(lm::kOpenMissing, {aPortName});
    case pocBusy:
        if (aFacts.fHolders.size() == 1) {
            const TPortHolder& holder = aFacts.fHolders.front();
            return Fill(lm::kOpenBusyBy, {aPortName, holder.fProgram, std::to_string(holder.fPid)});
        }
        if (!aFacts.fHolders.empty()) return Fill(lm::kOpenBusyByMany, {aPortName, PortHoldersText(aFacts.fHolders)});
        return Fill(lm::kOpenBusy, {aPortName});
    case pocNoPermission: return PermissionLine(aPortName, aError, aFacts.fGroupAccess);
    case pocNotSerial: return Fill(lm::kOpenNotSerial, {aPortName});
    case pocSpeedRefused: return Fill(lm::kOpenSpeedRefused, {aPortName, std::to_string(aBaudRate)});
    case pocAlreadyOpen: return lm::kOpenAlreadyOpen;
    case pocNone:
    case pocOther: break;
    }
    std::string why = aError.fSystemCode != 0 ? "ошибка " + std::to_string(aError.fSystemCode) : std::string();
    if (!aError.fSystemText.empty()) why += (why.empty() ? "" : ": ") + aError.fSystemText;
    return Fill(lm::kOpenOther, {aPortName, why.empty() ? std::string(lm::kOpenUnknown) : why});
}
