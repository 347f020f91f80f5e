// The pages of a vehicle's history track from the data service. With a
// second object (a connection of its own) two pages are asked for at a time,
// the second on a worker, so that the wait for one page (the service and the
// network) passes while the other is read; requests and answers are the
// same as one page after the other.
//
// Threads: the caller's; the worker lives within one pair of pages and
// touches only the second object and its page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "quillet/QuilletTypes.h"

class CQuillet;

struct TrackQuery {
    std::string busNo, start, end;  // code page 936, as the service takes them
    int pages = 0;                  // of kTrackPageRows rows
};

// Pages 1..pages reach `take` in order (a failed page as no rows; the rows
// may be moved from). `more` is asked before each page, or pair of pages,
// is asked for, and `take` answers whether to go on; either ends the fetch
// when false.
void FetchTrackPages(CQuillet& first, CQuillet* second, const TrackQuery& query, const std::function<bool()>& more,
                     const std::function<bool(std::vector<HistoryGPS_t>&)>& take);
