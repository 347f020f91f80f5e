/*
 * Hands out and takes back blocks of a single Header array, with the free list threaded through
 * the free blocks themselves. Create sizes the array, the first fitting Allocate after a Create or
 * Reset writes the list, and GiveBack links blocks in again by address. A block in use carries its
 * own index in its link, which is how GiveBack tells it from a free one.
 */
#include "kvplay/SourceBuffer.h"

#include <new>

namespace kvplay {

bool SourceBuffer::Create(std::size_t bytes) {
    Destroy();
    std::size_t units = (bytes + kUnit - 1) / kUnit;
    // The smallest area is the sentinel plus one unit; unit indexes must fit 32 bits.
    if (units < 2 || units > UINT32_MAX) return false;
    area_.reset(new (std::nothrow) Header[units]);
    if (!area_) return false;
    units_ = static_cast<std::uint32_t>(units);
    Reset();
    return true;
}

void SourceBuffer::Destroy() {
    CLockerGuard guard(lock_);
    area_.reset();
    units_ = 0;
    freeUnits_ = 0;
    laidOut_ = false;
}

void SourceBuffer::Reset() {
    CLockerGuard guard(lock_);
    laidOut_ = false;
    freeUnits_ = units_ ? units_ - 1 : 0;
}

std::uint32_t SourceBuffer::FreeUnits() {
    CLockerGuard guard(lock_);
    return freeUnits_;
}

void SourceBuffer::LayOut() {
    At(0) = Header{1, 1};
    At(1) = Header{0, units_ - 1};
    laidOut_ = true;
}

std::uint8_t* SourceBuffer::Allocate(std::size_t bytes) {
    CLockerGuard guard(lock_);
    if (!area_ || bytes == 0 || bytes > (std::size_t(units_) - 1) * kUnit) {
        if (area_ && bytes != 0) freeUnits_ = 1;
        return nullptr;
    }
    if (!laidOut_) LayOut();
    const std::uint32_t payloadUnits = static_cast<std::uint32_t>((bytes + kUnit - 1) / kUnit);
    const std::uint32_t need = payloadUnits + 1;
    std::uint32_t prev = 0;
    std::uint32_t cur = At(0).link;
    while (cur != 0) {
        Header& h = At(cur);
        if (h.size >= need) {
            std::uint32_t given;
            // Splits only if at least two units stay free, a header and one payload unit. For 20
            // bytes (3 payload units, need 4), a block of 10 at unit 1 keeps 6 and gives unit 7; a
            // block of 5 goes whole.
            if (h.size > payloadUnits + 2) {
                // Keep the front part free; hand out the tail.
                h.size -= need;
                given = cur + h.size;
                At(given).size = need;
            } else {
                At(prev).link = h.link;
                given = cur;
            }
            At(given).link = given;
            freeUnits_ -= At(given).size;
            return reinterpret_cast<std::uint8_t*>(&At(given + 1));
        }
        prev = cur;
        cur = h.link;
    }
    freeUnits_ = 1;  // reads as no room left
    return nullptr;
}

void SourceBuffer::GiveBack(void* block) {
    if (!block) return;
    CLockerGuard guard(lock_);
    if (!area_ || !laidOut_) return;
    auto* p = static_cast<Header*>(block);
    // The lowest block header is unit 1, so no payload starts before unit 2.
    if (p <= area_.get() + 1 || p > area_.get() + units_) return;
    const std::uint32_t me = static_cast<std::uint32_t>(p - area_.get()) - 1;
    Header& h = At(me);
    if (h.link != me || h.size == 0 || me + h.size > units_) return;  // not a block in use
    freeUnits_ += h.size;
    // Find the free block below `me` (the sentinel at worst).
    std::uint32_t prev = 0;
    while (At(prev).link != 0 && At(prev).link < me) prev = At(prev).link;
    const std::uint32_t next = At(prev).link;
    h.link = next;
    At(prev).link = me;
    // Joining the upper neighbour first lets the lower one then absorb both, leaving one block.
    // The sentinel is never merged, so unit 0 stays the list's head.
    if (next != 0 && me + h.size == next) {
        h.size += At(next).size;
        h.link = At(next).link;
    }
    if (prev != 0 && prev + At(prev).size == me) {
        At(prev).size += h.size;
        At(prev).link = h.link;
    }
}

}  // namespace kvplay
