/*
 * Tests the frame layer below the individual commands, using TCustomInclCommand directly. A
 * command starts as a header with an empty length byte; Send completes the request with length and
 * checksum, passes it to the transport and then checks the frame that came back. The tests follow
 * that path: the header before sending, the finished request, and the verdict on good and damaged
 * answers.
 */
#include <gtest/gtest.h>

#include "drivers/tiltrt40/frame.h"
#include "scripted_transport.h"

using namespace tiltrt40;
using namespace tiltrt40_test;

TEST(TiltRT40Frame, HeaderAndReceiveLayout) {
    TCustomInclCommand command(0x01, 0x1F);
    EXPECT_EQ(0x77, command.StartByte());
    EXPECT_EQ(0x01, command.Address());
    EXPECT_EQ(0x1F, command.Command());
    // The transport reads start and length byte, then L - 1 more.
    EXPECT_EQ(1, command.ReceiveLenPos());
    // Added to the length byte to get what is left to read. An answer with length 05 has six
    // bytes; two are already in, so 05 - 1 = 4 remain.
    EXPECT_EQ(-1, command.ReceiveLenRest());
    // Copied before any Send, so the length byte is still 00 and there is no checksum yet.
    const TBytes header(command.Request().Memory(), command.Request().Memory() + command.Request().Size());
    EXPECT_EQ((TBytes{0x77, 0x00, 0x01, 0x1F}), header);
}

struct TRequestCase {
    const char* Name;
    std::uint8_t Address;
    std::uint8_t Command;
    std::uint8_t Start;
    TBytes Expected;
};

TEST(TiltRT40Frame, RequestGetsLengthByteAndChecksum) {
    // The sum runs from the length byte to the last byte before the checksum: 04 + 01 + 1F = 24.
    // With address FE it is 121, of which 21 is kept. Start byte 68 leaves the sum as it would be
    // with 77.
    const TRequestCase cases[] = {
        {"address query to 01", 0x01, 0x1F, 0x77, {0x77, 0x04, 0x01, 0x1F, 0x24}},
        {"address query to 00", 0x00, 0x1F, 0x77, {0x77, 0x04, 0x00, 0x1F, 0x23}},
        {"store settings at 01", 0x01, 0x0A, 0x77, {0x77, 0x04, 0x01, 0x0A, 0x0F}},
        {"start byte stays out of the sum", 0x01, 0x23, 0x68, {0x68, 0x04, 0x01, 0x23, 0x28}},
        {"sum wraps", 0xFE, 0x1F, 0x77, {0x77, 0x04, 0xFE, 0x1F, 0x21}},
    };
    for (const TRequestCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A failed transfer ends Send before any answer is checked, so only the request counts
        // here.
        TScriptedTransport transport({}, crNoAnswer);
        TCustomInclCommand command(c.Address, c.Command, c.Start);
        EXPECT_EQ(crNoAnswer, command.Send(&transport));
        ASSERT_EQ(1u, transport.Requests.size());
        EXPECT_EQ(c.Expected, transport.Requests[0]);
    }
}

struct TAnswerCase {
    const char* Name;
    std::uint8_t Start;  // start byte of the request
    TBytes Answer;
    TCommandResult Expected;
};

// A frame of aSize bytes whose checksum is right but whose length byte can
// only hold aSize - 1 modulo 256.
static TBytes OversizedFrame(std::size_t aSize) {
    // The zeros only fill up the size. For 256 bytes the length byte is FF, the largest there is;
    // for 257 it would be 256, which is cut to 00.
    TBytes frame(aSize, 0x00);
    frame[0] = 0x77;
    return Sealed(std::move(frame));
}

TEST(TiltRT40Frame, AnswerCheck) {
    // An answer passes if its start byte equals the request's, its length byte is the frame size
    // less one, its checksum fits and it has at least five bytes. Address and command are not
    // compared, so another sensor's reply is accepted. Most bad cases break a single rule: in
    // "length byte one more" the sum 05 + 01 + 1F = 25 is right and only the length is wrong.
    const TAnswerCase cases[] = {
        {"shortest frame", 0x77, {0x77, 0x04, 0x01, 0x1F, 0x24}, crOK},
        {"other sensor's address", 0x77, {0x77, 0x04, 0x07, 0x1F, 0x2A}, crOK},
        {"other command byte", 0x77, {0x77, 0x04, 0x01, 0x55, 0x5A}, crOK},
        {"status answer", 0x77, {0x77, 0x05, 0x01, 0x0A, 0x00, 0x10}, crOK},
        {"checksum wraps", 0x77, {0x77, 0x05, 0x01, 0x0D, 0xFF, 0x12}, crOK},
        {"temperature frame",
         0x68,
         {0x68, 0x0C, 0x01, 0x23, 0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00, 0x59},
         crOK},
        {"longest frame", 0x77, OversizedFrame(256), crOK},
        {"checksum one more", 0x77, {0x77, 0x05, 0x01, 0x0D, 0xFF, 0x13}, crIncorrectAnswer},
        {"checksum one less", 0x77, {0x77, 0x05, 0x01, 0x0D, 0xFF, 0x11}, crIncorrectAnswer},
        {"77 to the temperature query",
         0x68,
         {0x77, 0x0C, 0x01, 0x23, 0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00, 0x59},
         crIncorrectAnswer},
        {"68 to another command", 0x77, {0x68, 0x04, 0x01, 0x1F, 0x24}, crIncorrectAnswer},
        {"length byte one more", 0x77, {0x77, 0x05, 0x01, 0x1F, 0x25}, crIncorrectAnswer},
        {"length byte one less", 0x77, {0x77, 0x03, 0x01, 0x1F, 0x23}, crIncorrectAnswer},
        // Consistent length and checksum, but shorter than a header.
        {"length 1", 0x77, {0x77, 0x01}, crIncorrectAnswer},
        {"length 2", 0x77, {0x77, 0x02, 0x02}, crIncorrectAnswer},
        {"length 3", 0x77, {0x77, 0x03, 0x01, 0x04}, crIncorrectAnswer},
        {"empty", 0x77, {}, crIncorrectAnswer},
        // 257 bytes: the length byte would have to be 256, and 00 is not it.
        {"longer than a frame can be", 0x77, OversizedFrame(257), crIncorrectAnswer},
    };
    for (const TAnswerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedTransport transport(c.Answer);
        // Only the start byte varies between the cases; address and command stay 01 and 1F even
        // where the answer carries others.
        TCustomInclCommand command(0x01, 0x1F, c.Start);
        EXPECT_EQ(c.Expected, command.Send(&transport));
    }
}
