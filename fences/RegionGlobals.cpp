#include "fences/RegionGlobals.h"

#include <mutex>

std::atomic<CKvRegion*> CurrentRegionPage{nullptr};
std::atomic<CUIProcessThread*> FenceNoticeThread{nullptr};
std::atomic<int> CurrentEfShape{0};

namespace {
std::mutex g_groupLock;
std::string g_userGroup;
}  // namespace

std::string UserGroupText() {
    std::lock_guard<std::mutex> lock(g_groupLock);
    return g_userGroup;
}

void SetUserGroupText(long group) {
    std::lock_guard<std::mutex> lock(g_groupLock);
    g_userGroup = std::to_string(group);
}
