/*
 * Builds one-line texts from values handed in, and folds case for comparing names. Nothing here
 * does input or output or keeps state between calls, so the same arguments give the same text. The
 * port and progress texts carry no line break of their own; the caller places them. FoldCase
 * decodes just the characters it may change and copies the rest byte by byte.
 */
#include "cli_text.h"

#include <charconv>
#include <cmath>

#include "line_messages.h"

namespace {

// Holds for codes up to 0x7FF: 0x430 is written as 0xD0 0xB0. A wider range in FoldCase would need
// longer forms here.
void AppendUtf8(std::string& aText, char32_t aCode) {
    if (aCode < 0x80) {
        aText += static_cast<char>(aCode);
    } else {
        // Only two-byte characters are ever re-encoded here.
        aText += static_cast<char>(0xC0 | (aCode >> 6));
        aText += static_cast<char>(0x80 | (aCode & 0x3F));
    }
}

}  // namespace

std::string PortOpenFailureText(const std::string& aPortName, std::uint32_t aBaudRate, const TPortOpenError& aError,
                                const TPortOpenFacts& aFacts) {
    const std::vector<TPortHolder>& aHolders = aFacts.fHolders;
    const std::string& group = aError.fDeviceGroup;
    std::string text;
    switch (aError.fCause) {
    case pocMissing: text = "no such port: " + aPortName; break;
    case pocBusy:
        // The verb follows the number of holders: one "holds", several "hold". With none known the
        // text speaks of another program.
        text = aPortName + " is busy: " +
               (aHolders.empty() ? std::string("another program holds")
                                 : PortHoldersText(aHolders) + " hold" + (aHolders.size() == 1 ? "s" : "")) +
               " it open";
        break;
    case pocNoPermission:
        text = "no permission to open " + aPortName;
        // Without a group there is no advice to give, only the refusal and the system's text.
        if (group.empty()) break;
        switch (aFacts.fGroupAccess) {
        case gaUnknown:
        case gaJoinHelps:
            text += ": join the group " + group + " (sudo usermod -aG " + group + " $USER), then log in again";
            break;
        case gaLogInAgain: text += ": the account is in the group " + group + " already, log in again"; break;
        case gaNoHelp:
            text += ": the group " + group + " does not help, ask the administrator (e.g. for a udev rule)";
            break;
        }
        break;
    case pocNotSerial: text = aPortName + " is not a serial device"; break;
    case pocSpeedRefused: text = aPortName + " refused the speed " + std::to_string(aBaudRate) + " bit/s"; break;
    case pocAlreadyOpen: text = "a port is open already"; break;
    case pocNone:
    case pocOther: text = "cannot open " + aPortName; break;
    }
    if (!aError.fSystemText.empty()) text += " (" + aError.fSystemText + ")";
    return text;
}

std::string ProgressBarText(std::size_t aDone, std::size_t aTotal, std::size_t aWidth, TUiLanguage aLanguage) {
    // Held to aTotal, or filled could exceed aWidth and the unsigned aWidth - filled would wrap to
    // a huge length.
    const std::size_t done = aDone < aTotal ? aDone : aTotal;
    // Rounds down, so the bar is full only when all is done: 37 of 255 at width 30 fills 4. A
    // total of 0 shows a full bar instead of dividing by it.
    const std::size_t filled = aTotal == 0 ? aWidth : done * aWidth / aTotal;
    return std::string(LineText(line_messages::kSearchCaption, aLanguage)) + " [" + std::string(filled, '#') +
           std::string(aWidth - filled, '.') + "] " + std::to_string(done) + "/" + std::to_string(aTotal);
}

std::string FoldCase(std::string_view aText) {
    std::string folded;
    folded.reserve(aText.size());
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(aText[i]);
        if (byte >= 'A' && byte <= 'Z') {
            folded += static_cast<char>(byte - 'A' + 'a');
            continue;
        }
        // Longer sequences and a cut-off pair fail this test and are copied unchanged.
        const bool twoBytes =
            (byte & 0xE0) == 0xC0 && i + 1 < aText.size() && (static_cast<unsigned char>(aText[i + 1]) & 0xC0) == 0x80;
        if (!twoBytes) {
            folded += aText[i];
            continue;
        }
        // 0xD0 0x81 (Ё) decodes to 0x401 and becomes 0x451, written as 0xD1 0x91: the lead byte
        // can change too, so the pair is re-encoded whole.
        char32_t code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(aText[i + 1]) & 0x3Fu);
        if (code >= 0x0410 && code <= 0x042F)
            code += 0x20;  // А ... Я
        else if (code >= 0x0400 && code <= 0x040F)
            code += 0x50;  // Ѐ ... Џ, Ё among them
        AppendUtf8(folded, code);
        // Skips the second byte, which is already used.
        ++i;
    }
    return folded;
}
