/*
 * Holds the values that fence dialogs and workers share, and picks the message for an add's
 * outcome. The group text is copied out under its lock, so a reader keeps a whole string during a
 * change.
 */
#include "fences/RegionGlobals.h"

#include <cstdlib>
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

const wchar_t* AddEfOutcomeId(int result, const std::string& answer) {
    if (result == 0) return L"Region_MsgAddEfSucc";
    if (result == -2) return L"Region_MessageConnectWrapper";  // the call itself failed
    // Text with no leading number gives 0 here and ends in the general failure.
    switch (std::atoi(answer.c_str())) {
    case -1: return L"Region_EfIncomplete";
    case -2: return L"Region_EfKindUnknown";
    case -4: return L"Region_EfNameSame";
    default: return L"Region_MsgAddEfFailed";
    }
}
