#include "port_open_words.h"

#include "line_format.h"
#include "line_messages.h"

namespace {

namespace lm = line_messages;

std::string HolderText(const TPortHolder& aHolder) {
    return aHolder.fProgram + " (PID " + std::to_string(aHolder.fPid) + ")";
}

std::string PermissionLine(const std::string& aPortName, const TPortOpenError& aError, TGroupAccess aAccess,
                           TUiLanguage aLanguage) {
    const std::string& group = aError.fDeviceGroup;
    if (group.empty()) return FormatLine(LineText(lm::kOpenNoPermission, aLanguage), {aPortName});
    switch (aAccess) {
    case gaJoinHelps: return FormatLine(LineText(lm::kOpenJoinGroup, aLanguage), {aPortName, group, group});
    case gaLogInAgain: return FormatLine(LineText(lm::kOpenLogInAgain, aLanguage), {aPortName, group});
    case gaNoHelp: return FormatLine(LineText(lm::kOpenGroupNoHelp, aLanguage), {aPortName, group});
    case gaUnknown: break;
    }
    return FormatLine(LineText(lm::kOpenNoPermission, aLanguage), {aPortName});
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

std::string PortOpenCauseLine(const std::string& aPortName, std::uint32_t aBaudRate, const TPortOpenError& aError,
                              const TPortOpenFacts& aFacts, TUiLanguage aLanguage) {
    switch (aError.fCause) {
    case pocMissing: return FormatLine(LineText(lm::kOpenMissing, aLanguage), {aPortName});
    case pocBusy:
        if (aFacts.fHolders.size() == 1) {
            const TPortHolder& holder = aFacts.fHolders.front();
            return FormatLine(LineText(lm::kOpenBusyBy, aLanguage), {aPortName, holder.fProgram, holder.fPid});
        }
        if (!aFacts.fHolders.empty())
            return FormatLine(LineText(lm::kOpenBusyByMany, aLanguage), {aPortName, PortHoldersText(aFacts.fHolders)});
        return FormatLine(LineText(lm::kOpenBusy, aLanguage), {aPortName});
    case pocNoPermission: return PermissionLine(aPortName, aError, aFacts.fGroupAccess, aLanguage);
    case pocNotSerial: return FormatLine(LineText(lm::kOpenNotSerial, aLanguage), {aPortName});
    case pocSpeedRefused: return FormatLine(LineText(lm::kOpenSpeedRefused, aLanguage), {aPortName, aBaudRate});
    case pocAlreadyOpen: return LineText(lm::kOpenAlreadyOpen, aLanguage);
    case pocNone:
    case pocOther: break;
    }
    std::string why = aError.fSystemCode != 0 ? FormatLine(LineText(lm::kSystemError, aLanguage), {aError.fSystemCode})
                                              : std::string();
    if (!aError.fSystemText.empty()) why += (why.empty() ? "" : ": ") + aError.fSystemText;
    return FormatLine(LineText(lm::kOpenOther, aLanguage),
                      {aPortName, why.empty() ? std::string(LineText(lm::kOpenUnknown, aLanguage)) : why});
}
