// The rules of one exchange on the line: its constants, its clock, how it
// ended and what it goes by. The exchange's steps (serial_exchange.h) and the
// transport that runs them over a serial port (com_port_transport.h) both
// follow them; a scripted line in tests and the fuzz target need only these,
// not the transport's port and locks.
//
// One exchange: write the request, sleep DelayBeforeRead, size the response
// to 64, read the head up to the length byte, read the rest, size the
// response to the answer. Results:
//   crSerialError      the port is not open, the write failed, or the read of
//                      the head failed
//   crNoAnswer         fewer than ReceiveLenPos + 1 bytes within the read
//                      timeout (silence, or an answer that stops before its
//                      length byte)
//   crIncorrectAnswer  the rest failed or came short (the total timeout ran
//                      out, or more than kExchangeInterByteGapMs passed
//                      between two of its bytes); the rest is below zero; or
//                      the answer would not fit in the 64-byte buffer (then
//                      only the bytes up to the buffer's end are read; the
//                      others stay queued)
//   crInternalError    the command's ReceiveLenPos lies outside the buffer;
//                      nothing is sent
//   crOK               the whole answer; Response.Size is its length
// The classic exchange never discards pending input: bytes that come after
// an exchange ended are the start of the next exchange's answer.
//
// The fast exchange (TPortOptions::fFastExchange) stops waiting once the
// answer is in. Its results and the reads of head and rest are those above;
// what differs:
//   - Before the request goes out, the line must have been quiet for the
//     guard time: kExchangeGuardCharacters character times at the line
//     speed after the end of the exchange before (so a sensor has let go of
//     the line), or, after an exchange that got no whole answer (crNoAnswer,
//     crIncorrectAnswer), one answer wait after its end while the late
//     answer wait is on (SetLateAnswerWait; on at every opening).
//   - Then whatever input is pending is discarded, and the request written.
//   - There is no sleep: the answer's first byte is waited for at most
//     DelayBeforeRead ms (the answer wait; floor
//     kExchangeMinFastDelayBeforeReadMs), counted from when the request has
//     crossed the wire at the line speed. Once it is in, the rest of the
//     head and the rest of the answer are read as above (each read: the
//     50 ms gap, the total read timeout), and the exchange ends as soon as
//     the announced length is in.
// Late bytes of an earlier answer are kept from being taken for a later
// answer in three ways, the first two here:
//   - Bytes that arrive before a request is written are never its answer:
//     the input is discarded right before the write. A late answer or the
//     tail of a broken one that comes within the guard (or, after a failed
//     exchange, within one more answer wait) is thus dropped.
//   - An answer that begins after the next request was written (later than
//     the answer wait plus the late answer wait) cannot be told from that
//     request's answer on the wire; the drivers' checks of the frame reject
//     it where it does not fit (a wrong start byte or length, the second
//     family's echoed command code), and
//   - the line engine's range search, where the wait is off for speed, takes
//     a found sensor only when it reports the address that was asked (a
//     late answer names the address before).
// So an answer wait shorter than a sensor's turnaround plus the answer's
// wire time turns readings into failures, not into wrong readings, as long
// as the sensor is less late than two answer waits.
//
// Read timing is that of a Windows port: each read ends when its bytes have
// come, when kExchangeInterByteGapMs pass without a byte once the first one
// came, or when the total read timeout has passed since the read began. A
// total read timeout of 0 means no total limit (a read then waits for its
// first byte).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "serial_port.h"

// The classic exchange's pause before reading as it stands until set, and
// its floor.
inline constexpr std::int32_t kExchangeDefaultDelayBeforeReadMs = 500;
inline constexpr std::int32_t kExchangeMinDelayBeforeReadMs = 100;
// The most time between two bytes of one read once its first byte came.
inline constexpr std::int32_t kExchangeInterByteGapMs = 50;
inline constexpr std::int32_t kExchangeWriteTimeoutMs = 10;
// What an answer is read into; a longer answer is rejected.
inline constexpr std::int32_t kExchangeResponseBufferSize = 64;
// The fast exchange: the least answer wait, and the guard between an
// answer's end and the next request, in character times (10 bits).
inline constexpr std::int32_t kExchangeMinFastDelayBeforeReadMs = 5;
inline constexpr std::int32_t kExchangeGuardCharacters = 2;

// The clock of exchanges: the steady clock (a scripted line in tests keeps
// its own time in the same units).
using TExchangeClock = std::chrono::steady_clock;

// How a fast exchange ended: the next one's guard runs from it.
struct TExchangeEnd {
    TExchangeClock::time_point fAt{};
    bool fFailed = false;  // crNoAnswer or crIncorrectAnswer
};

// What an exchange goes by: the transport's settings as the exchange begins.
struct TExchangeSettings {
    // DelayBeforeRead(): the classic pause before reading, or the fast
    // exchange's answer wait.
    std::int32_t fDelayBeforeReadMs = kExchangeDefaultDelayBeforeReadMs;
    std::uint32_t fReadTimeoutMs = 0;  // the port's total read timeout as set (0: none)
    std::uint32_t fBaudRate = 0;
    bool fLateAnswerWait = true;
};

// The port's timeouts with a total read timeout of aReadTimeoutMs.
inline TSerialTimeouts ExchangeTimeouts(std::uint32_t aReadTimeoutMs) {
    TSerialTimeouts timeouts;
    timeouts.fReadIntervalMs = kExchangeInterByteGapMs;
    timeouts.fReadTotalMultiplierMs = 0;
    timeouts.fReadTotalConstantMs = aReadTimeoutMs;
    timeouts.fWriteTotalMultiplierMs = 0;
    timeouts.fWriteTotalConstantMs = kExchangeWriteTimeoutMs;
    return timeouts;
}

// How long aCount characters (start, eight data bits, stop) take on the wire
// at aBaudRate, rounded up.
inline std::chrono::microseconds WireTime(std::int64_t aCount, std::uint32_t aBaudRate) {
    constexpr std::int64_t kBitsPerCharacter = 10;
    const std::int64_t baudRate = std::max<std::uint32_t>(aBaudRate, 1);
    return std::chrono::microseconds((aCount * kBitsPerCharacter * 1'000'000 + baudRate - 1) / baudRate);
}
