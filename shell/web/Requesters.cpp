/*
 * Maps numbers to borrowed pointers under a lock; an object must be removed before it is
 * destroyed.
 */
#include "web/Requesters.h"

namespace kvweb {

std::uint64_t Requesters::Add(int kind, void* object) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = next_++;
    entries_[id] = Entry{kind, object};
    return id;
}

void Requesters::Remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

void* Requesters::Find(std::uint64_t id, int kind) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // A known id with another kind also gives null, so the caller may cast to that kind's type.
    return it != entries_.end() && it->second.kind == kind ? it->second.object : nullptr;
}

std::uint64_t Requesters::Parse(const std::wstring& text) {
    // Digits only, short enough for the page's numbers to carry exactly.
    if (text.empty() || text.size() > 15) return 0;
    std::uint64_t v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        // Fifteen digits stay below 10^15, so this cannot overflow.
        v = v * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return v;
}

Requesters& GeoRequesters() {
    static Requesters r;
    return r;
}

}  // namespace kvweb
