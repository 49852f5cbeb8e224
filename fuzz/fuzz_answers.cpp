// libFuzzer target: a sensor family's answer decoding. Every operation of the
// family's device is run against a line that answers with the fuzzer's bytes;
// the sanitizers catch any read outside an answer, and the checks below any
// value a decoder hands on that no answer can carry.
//
// Input: one byte choosing the operation, one the address, then for each
// command the operation sends: a byte whose low three bits are the line's
// result (0 = the answer came) and then one byte of length n and n bytes of
// answer (or whatever is left).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/device.h"

#if TARVEL_FUZZ_FAMILY == 1
#include "drivers/tiltrt40/device.h"
using TFamilyDevice = tiltrt40::TTiltRT40;
#else
#include "drivers/tiltzlt/device.h"
using TFamilyDevice = tiltzlt::TTiltZLT;
#endif

namespace {

class TFuzzedLine final : public TCustomDeviceTransport {
public:
    TFuzzedLine(const std::uint8_t* aData, std::size_t aSize) : fData(aData), fSize(aSize) {}

    TCommandResult SendCommand(TCustomDeviceCommand& aCommand) override {
        const auto result = TCommandResult(Take() & 0x07);
        std::size_t length = Take();
        length = std::min(length, fSize - fAt);
        // The response sized to the answer exactly: a read past the answer
        // is a read past the buffer.
        TDataStream& response = aCommand.Response();
        response.SetSize(std::int32_t(length));
        if (length > 0) std::memcpy(response.Memory(), fData + fAt, length);
        fAt += length;
        return result;
    }

private:
    std::uint8_t Take() { return fAt < fSize ? fData[fAt++] : 0; }

    const std::uint8_t* fData;
    std::size_t fSize;
    std::size_t fAt = 0;
};

void Check(bool aHolds) {
    if (!aHolds) std::abort();
}

void CheckResult(TCommandResult aResult) { Check(aResult < kCommandResultCount); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    static const bool initialised = (TFamilyDevice::Init(), true);
    (void)initialised;
    if (aSize < 2) return 0;
    const std::uint8_t operation = aData[0] % 11, address = aData[1];
    TFuzzedLine line(aData + 2, aSize - 2);
    TFamilyDevice device;
    device.SetTransport(&line);

    double first = 0.0, second = 0.0;
    std::uint8_t byte = 0;
    TSensorZeroMode mode = szmAbsolute;
    TCommandResult result = crOK;
    switch (operation) {
    case 0:
        result = device.GetSensorAngleX(address, first);
        if (result == crOK) Check(std::isfinite(first));
        break;
    case 1:
        result = device.GetSensorAngleY(address, first);
        if (result == crOK) Check(std::isfinite(first));
        break;
    case 2:
        // Temperatures are IEEE numbers on the wire: any value may come.
        result = device.GetSensorTemperature(address, first, second);
        break;
    case 3: result = device.GetSensorAddress(address, byte); break;
    case 4: result = device.SetSensorAddress(address, std::uint8_t(address + 1)); break;
    case 5:
        result = device.GetSensorZeroMode(address, mode);
        if (result == crOK) Check(mode == szmAbsolute || mode == szmRelative);
        break;
    case 6: result = device.SetSensorZeroMode(address, address & 1 ? szmRelative : szmAbsolute); break;
    case 7: result = device.SetSensorBaudRate(address, 9600); break;
    case 8: result = device.SetSensorFilterConstant(address, address); break;
    case 9: result = device.SaveSensorSettings(address); break;
    default: result = device.RestoreSensorFactorySettings(address); break;
    }
    CheckResult(result);
    return 0;
}
