/*
 * Builds ZLT requests and decides whether an answer belongs to them. The constructor writes seven
 * header bytes, a subclass may append data, and PrepareRequest then sets the length and adds the
 * checksum. ParseResponse accepts only an answer that is addressed to the host and repeats the
 * request's command code; fCommand is kept for that comparison.
 */
#include "frame.h"

namespace tiltzlt {

using namespace wire;

std::uint8_t Checksum(const std::uint8_t* aBytes, std::int32_t aCount) {
    std::uint8_t sum = 0;
    // The cast drops the carry at each step: 0xF0 + 0x20 gives 0x10.
    for (std::int32_t i = 0; i < aCount; ++i) sum = static_cast<std::uint8_t>(sum + aBytes[i]);
    return sum;
}

TCustomInclCommand::TCustomInclCommand(std::uint8_t aAddress, std::uint16_t aCommand)
    : fAddress(aAddress), fCommand(aCommand) {
    fReceiveLenPos = kLengthOffset;
    // After the length byte come the L bytes it counts, then the checksum.
    fReceiveLenRest = kChecksumSize;
    fRequest.WriteByte(kStartByte);
    fRequest.WriteByte(fAddress);
    fRequest.WriteByte(0x00);  // length, written by PrepareRequest
    fRequest.WriteByte(kHostAddress);
    fRequest.WriteByte(kRequestMarker);
    // The code travels high byte first, and ParseResponse compares it in the same order.
    fRequest.WriteByte(static_cast<std::uint8_t>(fCommand >> 8));
    fRequest.WriteByte(static_cast<std::uint8_t>(fCommand & 0xFF));
}

void TCustomInclCommand::PrepareRequest() {
    TCustomDeviceCommand::PrepareRequest();
    const std::int32_t size = fRequest.Size();
    // The finished frame is one byte longer: the checksum appended below.
    fRequest.Memory()[kLengthOffset] = static_cast<std::uint8_t>(size + kChecksumSize - kUncountedBytes);
    const std::uint8_t checksum = Checksum(fRequest.Memory() + kChecksumFrom, size - kChecksumFrom);
    // WriteByte writes at the current position, so it is moved to the end to append the checksum
    // after the data.
    fRequest.SetPosition(size);
    fRequest.WriteByte(checksum);
}

TCommandResult TCustomInclCommand::ParseResponse() {
    const TCommandResult result = TCustomDeviceCommand::ParseResponse();
    if (result != crOK) return result;

    const std::int32_t size = fResponse.Size();
    // Guards the fixed-offset reads below, so it has to come first.
    if (size < kMinFrameSize) return crIncorrectAnswer;
    const std::uint8_t* answer = fResponse.Memory();
    if (answer[kStartOffset] != kStartByte) return crIncorrectAnswer;
    if (answer[kDestinationOffset] != kHostAddress) return crIncorrectAnswer;
    // Compared as integers, without wrapping: a size whose difference exceeds 255 can never match
    // the length byte.
    if (answer[kLengthOffset] != size - kUncountedBytes) return crIncorrectAnswer;
    if (answer[kMarkerOffset] != kAnswerMarker) return crIncorrectAnswer;
    // The source address is not compared, which lets an address query accept whichever sensor
    // answers.
    if (answer[kCodeHighOffset] != (fCommand >> 8)) return crIncorrectAnswer;
    if (answer[kCodeLowOffset] != (fCommand & 0xFF)) return crIncorrectAnswer;
    const std::int32_t checksumOffset = size - kChecksumSize;
    if (answer[checksumOffset] != Checksum(answer + kChecksumFrom, checksumOffset - kChecksumFrom))
        return crIncorrectAnswer;
    return crOK;
}

bool TCustomInclCommand::AnswerHasData(std::int32_t aDataSize) const {
    // The checksum is counted too, so a decoder cannot take it for the last data byte.
    return fResponse.Size() >= kDataOffset + aDataSize + kChecksumSize;
}

}  // namespace tiltzlt
