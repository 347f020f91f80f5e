#include "search/TrackFetch.h"

#include <exception>
#include <thread>

#include "quillet/Quillet.h"
#include "search/HistoryTrack.h"

void FetchTrackPages(CQuillet& first, CQuillet* second, const TrackQuery& query, const std::function<bool()>& more,
                     const std::function<bool(std::vector<HistoryGPS_t>&)>& take) {
    const std::string size = std::to_string(kTrackPageRows);
    auto ask = [&](CQuillet& q, int page, std::vector<HistoryGPS_t>& rows) {
        rows.clear();
        q.GetHistoryGPSData(query.busNo.c_str(), std::to_string(page).c_str(), size.c_str(), query.start.c_str(),
                            query.end.c_str(), rows);
    };
    // Kept from pair to pair, so that each page's rows land in storage
    // already in use.
    std::vector<HistoryGPS_t> rows, next;
    for (int page = 1; page <= query.pages && more(); page += second ? 2 : 1) {
        const bool pair = second && page < query.pages;
        std::thread worker;
        if (pair) {
            try {
                worker = std::thread([&, page] { ask(*second, page + 1, next); });
            } catch (const std::exception&) {
                // No thread to be had: the pair one after the other.
            }
        }
        ask(first, page, rows);
        if (worker.joinable()) worker.join();
        else if (pair) ask(*second, page + 1, next);
        if (!take(rows)) return;
        if (pair && !take(next)) return;
    }
}
