// One simulated sensor: its settings, what it measures, and how it answers
// the requests of its family. No I/O here: the line hands it requests and
// puts its answers on the wire.
#pragma once

#include <cstdint>
#include <optional>

#include "sim_types.h"

namespace linesim {

// Factory settings of the first family (restored by its command 0E).
inline constexpr std::uint8_t kFactoryAddress = 1;
inline constexpr std::uint32_t kFactoryBaudRate = 9600;
// The second family's filter constant at power-up.
inline constexpr std::uint8_t kDefaultFilterConstant = 10;

// Settings and storage:
// - First family: every setting (address, speed, zero mode with its
//   reference) takes effect at once in the working settings; the save command
//   0A stores them; a power cycle brings back the stored ones. Factory
//   settings (0E) set address 1, 9600 bit/s and the absolute zero mode, in
//   both the working and the stored settings (a factory reset survives a
//   power cycle).
// - Second family: there is no save command, so every setting is stored the
//   moment it is made.
// A setting that changes the address or the speed is answered under the old
// one; the new one holds from the next request on.
//
// Values: the angles drift slowly around a base tilt (within +-6 degrees)
// and the temperatures around room temperature, as a fixed function of the
// drift key and the time since the line started, so runs repeat. Freeze pins them
// to given values for tests that predict answers to the last digit. SetValues
// tilts or warms the sensor: a drifting sensor drifts on around the new
// values (they become the centres of its drift), a frozen one is pinned to
// them.
class TSimSensor {
public:
    explicit TSimSensor(const TSensorConfig& aConfig);

    TSensorFamily Family() const { return fFamily; }
    const TSensorSettings& Working() const { return fWorking; }
    const TSensorSettings& Stored() const { return fStored; }

    // True when the request reaches this sensor: its family, sent at its
    // speed, to its address or to 0.
    bool Hears(const TRequest& aRequest, std::uint32_t aLineBaudRate) const;
    // Acts on a request it hears (aSeconds: time since the line started) and
    // returns its answer frame; nothing for a command it does not know.
    std::optional<TBytes> Handle(const TRequest& aRequest, double aSeconds);
    // Power off and on: the working settings become the stored ones.
    void PowerCycle();

    // What it measures at aSeconds, before the zero mode is applied.
    TSensorValues Values(double aSeconds) const;
    void Freeze(const TSensorValues& aValues) { fFrozen = aValues; }
    void Thaw() { fFrozen.reset(); }
    bool Frozen() const { return fFrozen.has_value(); }
    void SetValues(const TValueChange& aChange);

private:
    std::optional<TBytes> HandleRT40(const TRequest& aRequest, double aSeconds);
    std::optional<TBytes> HandleZLT(const TRequest& aRequest, double aSeconds);
    // Angles as reported under the working zero mode.
    TSensorValues Reported(double aSeconds) const;

    struct TDrift {
        double fBaseX, fBaseY, fPhaseX, fPhaseY, fBaseTemp, fPhaseTemp;
        double fOffsetTempY;  // the second temperature's centre, from the first's
    };

    TSensorFamily fFamily;
    TSensorSettings fWorking;
    TSensorSettings fStored;
    TDrift fDrift;
    std::optional<TSensorValues> fFrozen;
};

}  // namespace linesim
