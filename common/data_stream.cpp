/*
 * Manages one contiguous byte block with a write cursor. SetSize and WriteByte get more room
 * through SetCapacity, the one place that reallocates, so a pointer taken from Memory() may be
 * stale after a call that grows the buffer. The destructor releases the block by the same route.
 */
#include "data_stream.h"

#include <cstdlib>
#include <new>

TDataStream::~TDataStream() { SetCapacity(0); }

void TDataStream::SetPosition(std::int32_t aValue) {
    if (aValue < 0) aValue = 0;
    if (aValue > fSize) aValue = fSize;
    fPosition = aValue;
}

void TDataStream::SetCapacity(std::int32_t aValue) {
    if (aValue == fCapacity) return;
    if (aValue <= 0) {
        std::free(fMemory);
        fMemory = nullptr;
        fCapacity = aValue;
    } else {
        void* memory = std::realloc(fMemory, static_cast<std::size_t>(aValue));
        if (memory == nullptr) throw std::bad_alloc();  // the buffer stays as it was
        fMemory = static_cast<std::uint8_t*>(memory);
        fCapacity = aValue;
    }
    const std::int32_t limit = fCapacity > 0 ? fCapacity : 0;
    if (fSize > limit) fSize = limit;
    if (fPosition > fSize) fPosition = fSize;
}

void TDataStream::SetSize(std::int32_t aValue) {
    if (aValue < 0) aValue = 0;
    if (aValue == fSize) return;
    if (aValue > fCapacity) SetCapacity(aValue);
    // Growth does not clear anything: the added bytes hold whatever the storage held until they
    // are written.
    fSize = aValue;
    if (aValue < fPosition) fPosition = aValue;
}

void TDataStream::WriteByte(std::uint8_t aValue) {
    const std::int32_t next = fPosition + 1;
    if (next > fSize) {
        if (next > fCapacity) SetCapacity(next / 3 + next + 10);
        fSize = next;
    }
    fMemory[next - 1] = aValue;
    fPosition = next;
}
