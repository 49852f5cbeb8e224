// The commands a line session posts, as the line engine takes them. The
// session posts through this interface, so that its own rules can be tried
// without a line (tests hand it a recorder); TEngineCommands passes every
// call on to a TLineEngine.
#pragma once

#include <cstdint>
#include <string>

#include "line_engine.h"

// How a port is to be opened: by name, or on Windows by number.
struct TPortOpening {
    std::string fPortName;  // used when fPortNum is 0
    std::int32_t fPortNum = 0;
    std::uint32_t fBaudRate = 0;
    std::int32_t fDelayBeforeReadMs = 0;
    std::int32_t fReadTimeoutMs = 0;
    TPortOptions fOptions;
};

class TLineCommands {
public:
    virtual TLineCommandId OpenPort(const TPortOpening& aOpening) = 0;
    virtual TLineCommandId ClosePort() = 0;
    // Closes the open port and opens the same one at aBaudRate (one command).
    virtual TLineCommandId ReopenPort(std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs) = 0;
    virtual TLineCommandId StartSearch(std::int32_t aDriverIndex, std::uint8_t aFrom, std::uint8_t aTill,
                                       std::uint32_t aReadTimeoutMs) = 0;
    virtual TLineCommandId QuickSearch(std::int32_t aDriverIndex, std::uint32_t aReadTimeoutMs) = 0;
    virtual TLineCommandId SetAddress(const TFoundSensor& aSensor, std::uint8_t aNewAddress) = 0;
    virtual TLineCommandId PollCycle(const TFoundSensor& aSensor) = 0;
    virtual TLineCommandId SensorSetting(const TFoundSensor& aSensor, TSensorSettingKind aKind,
                                         std::uint32_t aValue) = 0;
    // The found sensors become aSensors (kept from a search at another speed).
    virtual TLineCommandId RestoreSensors(const TFoundSensors& aSensors) = 0;
    virtual void StopSearch() = 0;
    virtual void CancelAll() = 0;

protected:
    ~TLineCommands() = default;
};

// The commands posted to a line engine.
class TEngineCommands final : public TLineCommands {
public:
    explicit TEngineCommands(TLineEngine& aEngine) : fEngine(aEngine) {}

    TLineCommandId OpenPort(const TPortOpening& aOpening) override;
    TLineCommandId ClosePort() override { return fEngine.ClosePort(); }
    TLineCommandId ReopenPort(std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs) override;
    TLineCommandId StartSearch(std::int32_t aDriverIndex, std::uint8_t aFrom, std::uint8_t aTill,
                               std::uint32_t aReadTimeoutMs) override {
        return fEngine.StartSearch(aDriverIndex, aFrom, aTill, aReadTimeoutMs);
    }
    TLineCommandId QuickSearch(std::int32_t aDriverIndex, std::uint32_t aReadTimeoutMs) override {
        return fEngine.QuickSearch(aDriverIndex, aReadTimeoutMs);
    }
    TLineCommandId SetAddress(const TFoundSensor& aSensor, std::uint8_t aNewAddress) override {
        return fEngine.SetAddress(aSensor, aNewAddress);
    }
    TLineCommandId PollCycle(const TFoundSensor& aSensor) override { return fEngine.PollCycle(aSensor); }
    TLineCommandId SensorSetting(const TFoundSensor& aSensor, TSensorSettingKind aKind, std::uint32_t aValue) override {
        return fEngine.SensorSetting(aSensor, aKind, aValue);
    }
    TLineCommandId RestoreSensors(const TFoundSensors& aSensors) override { return fEngine.RestoreSensors(aSensors); }
    void StopSearch() override { fEngine.StopSearch(); }
    void CancelAll() override { fEngine.CancelAll(); }

private:
    TLineEngine& fEngine;
};
