// Growable byte buffer holding the bytes of a request or of an answer.
#pragma once

#include <cstdint>

// Storage comes from the C runtime's malloc/realloc/free, which the program and
// every driver library share: a buffer allocated on one side of the library
// boundary is resized and released on the other.
//
// Invariant kept by every member: 0 <= Position <= Size <= Capacity, and
// storage exists exactly when Capacity > 0.
class TDataStream {
public:
    TDataStream() = default;
    ~TDataStream();
    TDataStream(const TDataStream&) = delete;
    TDataStream& operator=(const TDataStream&) = delete;

    std::uint8_t* Memory() const { return fMemory; }

    std::int32_t Position() const { return fPosition; }
    // Clamped to 0 ... Size.
    void SetPosition(std::int32_t aValue);

    std::int32_t Size() const { return fSize; }
    // Grows Capacity to exactly aValue when needed; a smaller size never
    // shrinks the storage and pulls Position back. Negative values count as 0.
    void SetSize(std::int32_t aValue);

    std::int32_t Capacity() const { return fCapacity; }
    // Reallocates to exactly aValue bytes (0 or less releases the storage).
    // Size and Position are clamped so they never point past the storage.
    void SetCapacity(std::int32_t aValue);

    // Writes at Position and advances it; growth adds a third plus 10 bytes
    // (capacities 11, 26, 46, 72, 107, ...).
    void WriteByte(std::uint8_t aValue);

private:
    std::uint8_t* fMemory = nullptr;
    std::int32_t fPosition = 0;
    std::int32_t fSize = 0;
    std::int32_t fCapacity = 0;
};
