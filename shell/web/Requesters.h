// Identities that a page hands back to native code (the list that asked for
// an address, the pool view that carried the request). A page gets only a
// number; the number is looked up among the live holders, so a stale or
// forged number finds nothing instead of becoming a pointer.
//
// Threads: any; lookups and changes under one lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kvweb {

// The kinds of list that ask for addresses; an answer goes to the list of
// the kind its identity was registered with.
enum GeoRequesterKind {
    kGeoGpsPanel = 1,    // the live page's GPS panel
    kGeoTrackPanel,      // the live page's track panel
    kGeoPreviewPage,     // the live page itself: its answers are not shown
    kGeoHistoryList,     // the history track's point list
    kGeoSearchGps,       // the GPS search page
    kGeoZoneTrackList,   // the zone alarm's track list
};

class Requesters {
public:
    // A new identity for `object` of `kind` (never 0, never reused).
    std::uint64_t Add(int kind, void* object);
    void Remove(std::uint64_t id);
    // The live object of that identity and kind, or null.
    void* Find(std::uint64_t id, int kind) const;
    // The identity as the page returns it (decimal text); 0 when it is none.
    static std::uint64_t Parse(const std::wstring& text);

private:
    struct Entry {
        int kind;
        void* object;
    };
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t next_ = 1;
};

// The program's registry of geocoding requesters.
Requesters& GeoRequesters();

}  // namespace kvweb
