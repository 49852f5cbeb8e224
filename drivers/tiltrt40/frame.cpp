/*
 * Builds RT40 requests and checks the answers. The constructor writes the header with a
 * placeholder length, a subclass may append data, PrepareRequest then completes the frame, and
 * ParseResponse tests the answer before a subclass decodes it. Data must therefore be in the
 * request before PrepareRequest runs.
 */
#include "frame.h"

namespace tiltrt40 {

std::uint8_t Checksum(const std::uint8_t* aBytes, std::int32_t aCount) {
    std::uint8_t sum = 0;
    for (std::int32_t i = 0; i < aCount; ++i) sum = static_cast<std::uint8_t>(sum + aBytes[i]);
    return sum;
}

TCustomInclCommand::TCustomInclCommand(std::uint8_t aAddress, std::uint8_t aCommand, std::uint8_t aStartByte)
    : fStartByte(aStartByte), fAddress(aAddress), fCommand(aCommand) {
    // The transport reads start and length byte, then L - 1 more bytes.
    fReceiveLenPos = wire::kLengthOffset;
    // L counts the length byte itself, so L = 4 leaves 3 bytes to read.
    fReceiveLenRest = -1;
    fRequest.WriteByte(fStartByte);
    fRequest.WriteByte(0x00);  // length, known only when the data is complete
    fRequest.WriteByte(fAddress);
    fRequest.WriteByte(fCommand);
}

void TCustomInclCommand::PrepareRequest() {
    TCustomDeviceCommand::PrepareRequest();
    const std::int32_t size = fRequest.Size();
    std::uint8_t* frame = fRequest.Memory();
    // Must precede the sum, which covers this byte: an angle X query to address 01 has size 4 here
    // and goes out as 77 04 01 01 06.
    frame[wire::kLengthOffset] = static_cast<std::uint8_t>(size);
    fRequest.WriteByte(Checksum(frame + wire::kLengthOffset, size - wire::kLengthOffset));
}

TCommandResult TCustomInclCommand::ParseResponse() {
    const TCommandResult inherited = TCustomDeviceCommand::ParseResponse();
    if (inherited != crOK) return inherited;

    const std::int32_t size = fResponse.Size();
    if (size < wire::kMinFrameSize) return crIncorrectAnswer;
    const std::uint8_t* frame = fResponse.Memory();
    if (frame[wire::kStartOffset] != fStartByte) return crIncorrectAnswer;
    // Compared as integers: an answer longer than 256 bytes never matches.
    if (frame[wire::kLengthOffset] != size - 1) return crIncorrectAnswer;
    const std::int32_t checksumOffset = size - wire::kChecksumSize;
    if (Checksum(frame + wire::kLengthOffset, checksumOffset - wire::kLengthOffset) != frame[checksumOffset])
        return crIncorrectAnswer;
    return crOK;
}

bool TCustomInclCommand::AnswerHasData(std::int32_t aDataSize) const {
    // One data byte needs 4 + 1 + 1 = 6 bytes; counting the checksum keeps it from being taken for
    // data.
    return fResponse.Size() >= wire::kDataOffset + aDataSize + wire::kChecksumSize;
}

}  // namespace tiltrt40
