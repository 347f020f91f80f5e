// SourceBuffer: the frame memory of a buffered live port. One area allocated
// at open, counted in 8-byte units; first-fit allocation from a free list in
// address order with a one-unit sentinel at the start; blocks given back merge
// with free neighbours. No heap allocation per frame.
//
// Thread-safety: every operation takes the buffer's own (recursive) lock;
// Lock()/Unlock() let a caller keep blocks from being reset meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "shell/Locker.h"

namespace kvplay {

class SourceBuffer {
public:
    static constexpr std::size_t kUnit = 8;

    // False when the area cannot be allocated.
    bool Create(std::size_t bytes);
    void Destroy();
    bool Exists() const { return area_ != nullptr; }

    // A block of at least `bytes` bytes (8-byte aligned), or null when no free
    // block fits or `bytes` is 0.
    std::uint8_t* Allocate(std::size_t bytes);
    // Gives a block back; null and blocks not in use are ignored.
    void GiveBack(void* block);
    // Forgets every block; the next allocation lays the area out again.
    void Reset();
    // Free units, the sentinel included.
    std::uint32_t FreeUnits();

    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }

    // Byte offset of a block inside the area, and back (for header copies).
    std::uint32_t OffsetOf(const void* p) const {
        return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) -
                                          reinterpret_cast<const std::uint8_t*>(area_.get()));
    }
    std::uint8_t* AtOffset(std::uint32_t offset) {
        return reinterpret_cast<std::uint8_t*>(area_.get()) + offset;
    }

    // For tests: the free list as (unit index, size in units), sentinel first.
    template <typename F>
    void ForEachFree(F&& visit);

private:
    struct Header {
        std::uint32_t link;  // next free block's unit index; own index while in use
        std::uint32_t size;  // units, header included
    };
    static_assert(sizeof(Header) == kUnit);

    Header& At(std::uint32_t unit) { return area_[unit]; }
    void LayOut();

    std::unique_ptr<Header[]> area_;
    std::uint32_t units_ = 0;
    std::uint32_t freeUnits_ = 0;
    bool laidOut_ = false;
    Locker lock_;
};

template <typename F>
void SourceBuffer::ForEachFree(F&& visit) {
    CLockerGuard guard(lock_);
    if (!area_ || !laidOut_) return;
    std::uint32_t i = 0;
    do {
        visit(i, At(i).size);
        i = At(i).link;
    } while (i != 0);
}

}  // namespace kvplay
