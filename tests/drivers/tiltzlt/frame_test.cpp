#include <gtest/gtest.h>

#include "drivers/tiltzlt/frame.h"
#include "scripted_transport.h"

using namespace tiltzlt;
using namespace tiltzlt_test;

TEST(TiltZLTFrame, RequestHeaderLengthAndChecksum) {
    TScriptedTransport transport;
    TCustomInclCommand query(0x01, 0x0002);
    query.Send(&transport);
    // The worked example: address query to sensor 01.
    EXPECT_EQ((TBytes{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}), transport.Requests.at(0));
    // The answer's length byte sits at offset 2 and is followed by L + 1 bytes.
    EXPECT_EQ(2, transport.LastReceiveLenPos);
    EXPECT_EQ(1, transport.LastReceiveLenRest);

    // The code goes high byte first; the checksum wraps: AF + 50 = FF, AF + 51 = 100.
    TCustomInclCommand wide(0xFF, 0x1234);
    wide.Send(&transport);
    EXPECT_EQ((TBytes{0xA1, 0xFF, 0x04, 0xAF, 0x00, 0x12, 0x34, 0xF5}), transport.Requests.at(1));
    TCustomInclCommand wrap(0x00, 0x0050);
    wrap.Send(&transport);
    EXPECT_EQ((TBytes{0xA1, 0x00, 0x04, 0xAF, 0x00, 0x00, 0x50, 0xFF}), transport.Requests.at(2));
    TCustomInclCommand over(0x00, 0x0051);
    over.Send(&transport);
    EXPECT_EQ(0x00, transport.Requests.at(3).back());
}

// Each case breaks one check of the answer and keeps the others valid (the
// checksum is recomputed unless the checksum is the fault), so every check is
// shown to act on its own. The checks run in this order: size, start byte,
// destination, length byte, marker, both code bytes, checksum.
TEST(TiltZLTFrame, AnswerChecks) {
    struct TCase {
        const char* Name;
        std::uint16_t Code;
        TBytes Answer;
        TCommandResult Expected;
    };
    const TCase cases[] = {
        {"valid answer from sensor 01", 0x0002, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04}, crOK},
        {"source other than the request's destination", 0x0002, Framed({0xA1, 0xAF, 0x04, 0x07, 0x01, 0x00, 0x02}),
         crOK},
        {"data bytes are not examined", 0x0001, Framed({0xA1, 0xAF, 0x06, 0x01, 0x01, 0x00, 0x01, 0x33, 0xFF}), crOK},
        {"checksum wraps modulo 256", 0x0002, {0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x02, 0xFF, 0x03}, crOK},
        {"empty", 0x0002, {}, crIncorrectAnswer},
        {"one byte", 0x0002, {0xA1}, crIncorrectAnswer},
        {"seven bytes", 0x0002, {0xA1, 0xAF, 0x03, 0x01, 0x01, 0x00, 0x02}, crIncorrectAnswer},
        {"start byte", 0x0002, {0xA2, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04}, crIncorrectAnswer},
        {"request read back as an answer", 0x0002, {0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}, crIncorrectAnswer},
        {"destination is the sensor", 0x0002, {0xA1, 0x01, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04}, crIncorrectAnswer},
        {"length byte one more", 0x0002, {0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x02, 0x04}, crIncorrectAnswer},
        {"length byte one less", 0x0002, {0xA1, 0xAF, 0x03, 0x01, 0x01, 0x00, 0x02, 0x04}, crIncorrectAnswer},
        {"request marker echoed", 0x0002, Framed({0xA1, 0xAF, 0x04, 0x01, 0x00, 0x00, 0x02}), crIncorrectAnswer},
        {"marker FF", 0x0002, Framed({0xA1, 0xAF, 0x04, 0x01, 0xFF, 0x00, 0x02}), crIncorrectAnswer},
        {"code high byte", 0x0002, Framed({0xA1, 0xAF, 0x04, 0x01, 0x01, 0x01, 0x02}), crIncorrectAnswer},
        {"code low byte", 0x0002, Framed({0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x03}), crIncorrectAnswer},
        {"X query answered with the Y code", 0x0004,
         Framed({0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x05, 0x03, 0x00, 0x00, 0x30, 0x39}), crIncorrectAnswer},
        {"checksum one more", 0x0002, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x05}, crIncorrectAnswer},
        {"checksum one less", 0x0002, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x03}, crIncorrectAnswer},
        {"checksum that counts the length byte",
         0x0002,
         {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x08},
         crIncorrectAnswer},
        {"extra byte after the frame",
         0x0002,
         {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04, 0x00},
         crIncorrectAnswer},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedTransport transport(crOK, c.Answer);
        TCustomInclCommand command(0x01, c.Code);
        EXPECT_EQ(c.Expected, command.Send(&transport));
    }
}
