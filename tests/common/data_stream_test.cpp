/*
 * Pins the numbers and texts of the command results and the storage rules of TDataStream, a
 * growing byte buffer. The stream tests follow position, size and capacity through writes and
 * explicit changes, with position kept within size and size within capacity. A write past the
 * storage reserves spare room, while setting a larger size reserves just what is asked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "command_result.h"
#include "data_stream.h"

TEST(CommandResult, OrdinalsAndTexts) {
    EXPECT_EQ(0, crOK);
    EXPECT_EQ(7, crCommandFailed);
    // The UTF-8 bytes tell these letters from Latin O and K, which look the same but compare
    // unequal.
    EXPECT_STREQ("\xD0\x9E\xD0\x9A.", CommandResultText[crOK]);  // Cyrillic О and К
    EXPECT_STREQ("Команда не реализована.", CommandResultText[crNotImplemented]);
    EXPECT_STREQ("Внутренная ошибка.", CommandResultText[crInternalError]);
    EXPECT_STREQ("Неверное значение параметра.", CommandResultText[crWrongParameter]);
    EXPECT_STREQ("Нет ответа от устройства.", CommandResultText[crNoAnswer]);
    EXPECT_STREQ("Ошибка при работе с COM-портом.", CommandResultText[5]);
    EXPECT_STREQ("Неверный ответ от устройства.", CommandResultText[crIncorrectAnswer]);
    EXPECT_STREQ("Команда устройством не выполнена.", CommandResultText[crCommandFailed]);
}

TEST(DataStream, StartsEmpty) {
    TDataStream s;
    EXPECT_EQ(nullptr, s.Memory());
    EXPECT_EQ(0, s.Position());
    EXPECT_EQ(0, s.Size());
    EXPECT_EQ(0, s.Capacity());
}

TEST(DataStream, WriteByteGrowsByTheRule) {
    TDataStream s;
    // Byte number -> capacity after writing it.
    const std::vector<std::pair<int, int>> steps = {{1, 11},  {11, 11}, {12, 26}, {26, 26},
                                                    {27, 46}, {47, 72}, {73, 107}};
    // Each new capacity listed is n + n / 3 + 10 in whole numbers, n being the byte that no longer
    // fitted: 12 + 4 + 10 = 26, 47 + 15 + 10 = 72. The steps at 11 and 26 check that the last free
    // byte is used before the storage grows.
    int written = 0;
    for (auto [upTo, capacity] : steps) {
        while (written < upTo) {
            s.WriteByte(static_cast<std::uint8_t>(written * 7 + 1));
            ++written;
        }
        EXPECT_EQ(capacity, s.Capacity()) << "after byte " << upTo;
        EXPECT_EQ(written, s.Size());
        EXPECT_EQ(written, s.Position());
    }
    // The bytes have been through four growths by now; the pattern does not repeat within 73
    // bytes, so a shifted one shows.
    for (int i = 0; i < written; ++i) ASSERT_EQ(static_cast<std::uint8_t>(i * 7 + 1), s.Memory()[i]) << "byte " << i;
}

TEST(DataStream, OverwriteInsideNeverReallocates) {
    TDataStream s;
    for (int i = 0; i < 5; ++i) s.WriteByte(0xAA);
    const std::uint8_t* before = s.Memory();
    // Offset 1 lies inside the five bytes written, so the write moves only the position, from 1 to
    // 2.
    s.SetPosition(1);
    s.WriteByte(0x42);
    EXPECT_EQ(before, s.Memory());
    EXPECT_EQ(11, s.Capacity());
    EXPECT_EQ(5, s.Size());
    EXPECT_EQ(2, s.Position());
    EXPECT_EQ(0x42, s.Memory()[1]);
}

TEST(DataStream, SizeRules) {
    TDataStream s;
    s.SetSize(64);
    EXPECT_EQ(64, s.Capacity());
    EXPECT_EQ(64, s.Size());
    EXPECT_EQ(0, s.Position());

    TDataStream t;
    for (int i = 0; i < 10; ++i) t.WriteByte(static_cast<std::uint8_t>(i));
    t.SetSize(10);  // same value: nothing happens
    EXPECT_EQ(10, t.Position());
    // Shrinking below the position pulls it along, from 10 to 4.
    t.SetSize(4);
    EXPECT_EQ(4, t.Size());
    EXPECT_EQ(4, t.Position());
    EXPECT_EQ(11, t.Capacity());  // a smaller size keeps the storage
    t.SetSize(30);                // growth by Size adds no slack
    EXPECT_EQ(30, t.Capacity());
    EXPECT_EQ(3, t.Memory()[3]);  // and keeps the bytes
}

TEST(DataStream, CapacityZeroReleases) {
    TDataStream s;
    s.WriteByte(1);
    s.SetCapacity(0);
    EXPECT_EQ(nullptr, s.Memory());
    EXPECT_EQ(0, s.Capacity());
    s.SetCapacity(0);
    EXPECT_EQ(nullptr, s.Memory());
    s.WriteByte(9);  // usable again
    EXPECT_EQ(11, s.Capacity());
    EXPECT_EQ(9, s.Memory()[0]);
}

// Out-of-range writes are clamped so no size ever points past the storage.
TEST(DataStream, ClampsOutOfRangeWrites) {
    TDataStream s;
    for (int i = 0; i < 20; ++i) s.WriteByte(static_cast<std::uint8_t>(i));
    // Storage cut below the 20 bytes written takes size and position down to 8 and keeps the first
    // 8 bytes.
    s.SetCapacity(8);
    EXPECT_EQ(8, s.Capacity());
    EXPECT_EQ(8, s.Size());
    EXPECT_EQ(8, s.Position());
    EXPECT_EQ(7, s.Memory()[7]);

    s.SetPosition(100);
    EXPECT_EQ(8, s.Position());
    s.SetPosition(-3);
    EXPECT_EQ(0, s.Position());
    s.SetSize(-5);
    EXPECT_EQ(0, s.Size());

    // A negative capacity acts as 0 and releases the storage.
    s.SetCapacity(-1);
    EXPECT_EQ(nullptr, s.Memory());
    EXPECT_EQ(0, s.Size());
    EXPECT_EQ(0, s.Position());
}
