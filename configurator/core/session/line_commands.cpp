#include "line_commands.h"

TLineCommandId TEngineCommands::OpenPort(const TPortOpening& aOpening) {
    if (aOpening.fPortNum != 0)
        return fEngine.OpenPort(aOpening.fPortNum, aOpening.fBaudRate, aOpening.fDelayBeforeReadMs,
                                aOpening.fReadTimeoutMs, aOpening.fOptions);
    return fEngine.OpenPort(aOpening.fPortName, aOpening.fBaudRate, aOpening.fDelayBeforeReadMs,
                            aOpening.fReadTimeoutMs, aOpening.fOptions);
}

TLineCommandId TEngineCommands::ReopenPort(std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs) {
    return fEngine.ReopenPort(aBaudRate, aReadTimeoutMs);
}
