#include "line_words.h"

#include <stdexcept>

#include "data_text.h"
#include "line_format.h"
#include "line_messages.h"
#include "port_open_words.h"
#include "reading_recorder.h"

namespace {

namespace lm = line_messages;

const char* ZeroModeName(std::uint32_t aMode) {
    return aMode == szmRelative ? lm::kZeroModeRelative : lm::kZeroModeAbsolute;
}

}  // namespace

std::string TLineWords::Number(double aValue) const {
    std::string text = NumberText(aValue);
    if (const std::size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, fDecimalPoint);
    return text;
}

TLogLines TLineWords::DriverAdded(const std::string& aDeviceName) const {
    return {FormatLine(Text(lm::kDriverAdded), {aDeviceName})};
}

bool TLineWords::SlowLatencyTimer(const TPortOpenResult& aResult) {
    return aResult.fLatencyTimer && aResult.fLatencyTimer->fMs > lm::kLatencyTimerGoodMs;
}

TLogLines TLineWords::PortOpenDone(const TPortOpenResult& aResult, const std::string& aPortName,
                                   const TPortOpenFacts& aFacts, bool aTellLatency) const {
    if (aResult.fReopened) return {FormatLine(Text(lm::kPortReopened), {aPortName, aResult.fBaudRate})};
    if (!aResult.fOpened) {
        return {FormatLine(Text(lm::kPortOpenFailed), {aPortName}),
                PortOpenCauseLine(aPortName, aResult.fBaudRate, aResult.fError, aFacts, fLanguage)};
    }
    TLogLines lines{FormatLine(Text(lm::kPortOpened), {aPortName, aResult.fBaudRate})};
    // What the adapter's latency timer costs the fast exchange.
    if (aTellLatency && SlowLatencyTimer(aResult)) {
        const std::int32_t ms = aResult.fLatencyTimer->fMs;
        lines.push_back(FormatLine(Text(lm::kLatencyTimer),
                                   {aPortName, ms, lm::kExchangesPerPollCycle * ms, aResult.fLatencyTimer->fPath}));
    }
    return lines;
}

TLogLines TLineWords::PortClosed(const TPortCloseResult& aResult, const std::string& aPortName) const {
    if (!aResult.fWasOpen) return {};
    return {FormatLine(Text(lm::kPortClosed), {aPortName})};
}

TLogLines TLineWords::PortLost(const TPortLostReport& aReport, const std::string& aPortName) const {
    const TPortLoss& loss = aReport.fLoss;
    TLogLines lines{
        FormatLine(Text(lm::kPortLost), {aPortName, lm::PortLossCause(loss.fSystemCode, loss.fSystemText, fLanguage)})};
    if (aReport.fWillReopen) lines.push_back(FormatLine(Text(lm::kPortReopenWait), {aPortName, aReport.fReopenName}));
    return lines;
}

TLogLines TLineWords::SearchFound(const TFoundSensor& aSensor) const {
    return {FormatLine(Text(lm::kSearchFound), {aSensor.fAddress, aSensor.fDeviceName})};
}

TLogLines TLineWords::QuickSearchTried(const TQuickSearchTry& aTry) const {
    if (aTry.fResult == crOK) return {FormatLine(Text(lm::kQuickFound), {aTry.fAddress, aTry.fDeviceName})};
    return {FormatLine(Text(lm::kQuickNotFound), {aTry.fDeviceName})};
}

TLogLines TLineWords::AddressChangeDone(const TAddressChange& aChange) const {
    const std::string& name = aChange.fSensor.fDeviceName;
    const std::uint8_t oldAddress = aChange.fSensor.fAddress;
    const std::uint8_t newAddress = aChange.fNewAddress;
    if (aChange.fChanged != crOK)
        return {FormatLine(Text(lm::kAddressFailed), {oldAddress, name, newAddress, Result(aChange.fChanged)})};
    TLogLines lines{FormatLine(Text(lm::kAddressSet), {oldAddress, name, newAddress})};
    // No save result: the driver threw, and its error is told apart. A
    // family without a save command stores every setting at once.
    if (!aChange.fSaved) return lines;
    if (*aChange.fSaved == crOK || *aChange.fSaved == crNotImplemented)
        lines.emplace_back(Text(lm::kSettingsSaved));
    else
        lines.push_back(FormatLine(Text(lm::kSaveFailed), {newAddress, name, Result(*aChange.fSaved)}));
    return lines;
}

TLogLines TLineWords::PollCycleDone(const TPollReading& aReading, bool aArcSeconds) const {
    const std::string& name = aReading.fSensor.fDeviceName;
    const std::uint8_t address = aReading.fSensor.fAddress;
    const double scale = aArcSeconds ? kArcSecondsPerDegree : 1.0;
    const double x = aReading.fAngleX * scale;
    const double y = aReading.fAngleY * scale;
    const bool okX = aReading.fResultX == crOK;
    const bool okY = aReading.fResultY == crOK;
    const std::string_view point = fDecimalPoint;
    TLogLines lines;
    // What was read first, then what failed.
    if (okX && okY) {
        lines.push_back(FormatLine(Text(lm::kAngles), {name, address, x, y}, point));
    } else if (okX) {
        lines.push_back(FormatLine(Text(lm::kAngleX), {name, address, x}, point));
        lines.push_back(FormatLine(Text(lm::kAngleYFailed), {name, address, Result(aReading.fResultY)}));
    } else if (okY) {
        lines.push_back(FormatLine(Text(lm::kAngleY), {name, address, y}, point));
        lines.push_back(FormatLine(Text(lm::kAngleXFailed), {name, address, Result(aReading.fResultX)}));
    } else {
        lines.push_back(FormatLine(Text(lm::kAngleXFailed), {name, address, Result(aReading.fResultX)}));
        lines.push_back(FormatLine(Text(lm::kAngleYFailed), {name, address, Result(aReading.fResultY)}));
    }
    // No temperature result: the driver threw, and its error is told apart.
    if (aReading.fResultT == crOK)
        lines.push_back(FormatLine(Text(lm::kTemperatures), {address, aReading.fTemp1, aReading.fTemp2}, point));
    else if (aReading.fResultT)
        lines.push_back(FormatLine(Text(lm::kTemperaturesFailed), {address, Result(*aReading.fResultT)}));
    return lines;
}

TReadingTexts TLineWords::ReadingTexts(const TPollReading& aReading, bool aArcSeconds) const {
    const double scale = aArcSeconds ? kArcSecondsPerDegree : 1.0;
    TReadingTexts texts;
    if (aReading.fResultX == crOK) texts.fAngleX = Number(aReading.fAngleX * scale);
    if (aReading.fResultY == crOK) texts.fAngleY = Number(aReading.fAngleY * scale);
    if (aReading.fResultT == crOK) {
        texts.fTemp1 = Number(RoundToHundredths(aReading.fTemp1));
        texts.fTemp2 = Number(RoundToHundredths(aReading.fTemp2));
    }
    return texts;
}

TLogLines TLineWords::SensorSettingDone(const TSensorSetting& aSetting, TSensorListKeeping aList,
                                        std::uint32_t aCheckBaudRate) const {
    const std::uint8_t address = aSetting.fSensor.fAddress;
    const std::string& name = aSetting.fSensor.fDeviceName;
    const std::uint32_t value = aSetting.fValue;
    const bool ok = aSetting.fResult == crOK;
    const char* const failure = Result(aSetting.fResult);
    switch (aSetting.fKind) {
    case sskGetZeroMode:
        if (ok) return {FormatLine(Text(lm::kZeroModeIs), {address, name, Text(ZeroModeName(aSetting.fZeroMode))})};
        return {FormatLine(Text(lm::kZeroModeReadFailed), {address, name, failure})};
    case sskSetZeroMode:
        if (ok) return {FormatLine(Text(lm::kZeroModeSet), {address, name, Text(ZeroModeName(value))})};
        return {FormatLine(Text(lm::kZeroModeFailed), {address, name, Text(ZeroModeName(value)), failure})};
    case sskSetBaudRate:
        if (ok) return {FormatLine(Text(lm::kBaudRateSet), {address, name, value})};
        return {FormatLine(Text(lm::kBaudRateFailed), {address, name, value, failure})};
    case sskSetFilter:
        if (ok) return {FormatLine(Text(lm::kFilterSet), {address, name, value})};
        return {FormatLine(Text(lm::kFilterFailed), {address, name, value, failure})};
    case sskSave:
        if (ok) return {FormatLine(Text(lm::kSettingsSavedOf), {address, name})};
        return {FormatLine(Text(lm::kSaveFailed), {address, name, failure})};
    case sskFactoryReset:
        if (!ok) return {FormatLine(Text(lm::kFactoryFailed), {address, name, failure})};
        return {FormatLine(Text(lm::kFactoryRestored), {address, name}),
                Text(aList == slkListKept ? lm::kFactorySearchAgain : lm::kFactoryResetRescan)};
    case sskCheck:
        if (ok) return {FormatLine(Text(lm::kSensorAnswers), {address, name, aCheckBaudRate})};
        return {FormatLine(Text(lm::kSensorSilent), {address, name, aCheckBaudRate, failure})};
    }
    throw std::invalid_argument("no words for the settings operation " + std::to_string(aSetting.fKind));
}

TLogLines TLineWords::OperationLacking(const TSensorSetting& aSetting) const {
    const std::uint8_t address = aSetting.fSensor.fAddress;
    const std::string& name = aSetting.fSensor.fDeviceName;
    const char* operation = nullptr;
    switch (aSetting.fKind) {
    case sskSave: return {FormatLine(Text(lm::kSavesAtOnce), {address, name})};
    case sskGetZeroMode:
    case sskSetZeroMode: operation = lm::kOperationZeroMode; break;
    case sskSetBaudRate: operation = lm::kOperationBaudRate; break;
    case sskSetFilter: operation = lm::kOperationFilter; break;
    case sskFactoryReset: operation = lm::kOperationFactory; break;
    case sskCheck: break;
    }
    // The answer check belongs to every family: there is nothing it lacks.
    if (operation == nullptr)
        throw std::invalid_argument("no lacking operation for the settings kind " + std::to_string(aSetting.fKind));
    return {FormatLine(Text(lm::kNotAvailable), {address, name, Text(operation)})};
}
