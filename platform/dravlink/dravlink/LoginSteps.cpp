/*
 * Turns answers and chunk positions from the platform into checked results, holding list pages and
 * file chunks to fixed limits. A list grows over several pages, so the caller passes the same list
 * and byte count again until the result is Done or Broken.
 */
#include "dravlink/LoginSteps.h"

#include "dravlink/DeviceTexts.h"

namespace dravlink {

ListPage ReadListPage(const proto::Frame& answer, TextList& list, std::size_t& bytes) {
    if (answer.code != proto::kOk || answer.fields.empty() || answer.fields[0].type != proto::Field::Int)
        return ListPage::Broken;
    const std::int32_t total = answer.Int(0);
    if (total < 0 || static_cast<std::size_t>(total) > kMaxListTexts) return ListPage::Broken;
    const auto want = static_cast<std::size_t>(total);
    if (list.Size() == 0) list.Reserve(want, 0);
    std::size_t pageBytes = 0;
    for (std::size_t i = 1; i < answer.fields.size(); ++i)
        if (answer.fields[i].type == proto::Field::Text) pageBytes += answer.fields[i].s.size();
    list.ReserveMore(std::min(pageBytes, kMaxListBytes));
    const std::size_t before = list.Size();
    // Texts past the announced total are ignored: with a total of 5 and 3 already held, a page of
    // three texts adds two and is Done.
    for (std::size_t i = 1; i < answer.fields.size() && list.Size() < want; ++i) {
        const proto::Field& f = answer.fields[i];
        if (f.type != proto::Field::Text) continue;
        bytes += f.s.size();
        if (bytes > kMaxListBytes) return ListPage::Broken;
        list.Add(f.s);
    }
    if (list.Size() >= want) return ListPage::Done;
    // A page that does not go on would never end.
    return list.Size() > before ? ListPage::More : ListPage::Broken;
}

std::vector<std::string> FollowStates(const TextList& devices, std::unordered_map<std::string, int>& reported) {
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < devices.Size(); ++i) {
        const std::string_view text = devices.At(i);
        const std::string_view id = TextItem(text, "DEVICEID:");
        if (id.empty()) continue;
        const int state = DeviceTextState(text);
        auto [it, added] = reported.emplace(std::string(id), state);
        // A device met for the first time is only stored; a stored 1 that now reads 0 is updated
        // and its text returned.
        if (added || it->second == state) continue;
        it->second = state;
        changed.push_back(ShortDeviceText(text));
    }
    return changed;
}

bool ChunkInside(std::int64_t total, std::int64_t offset, std::size_t size) {
    // Subtracting size, already known to be at most total, avoids the overflow offset + size could
    // have: with total 100 and size 30, offset 70 passes and 71 fails.
    return total >= 0 && total <= kMaxEventFileBytes && offset >= 0 && size <= static_cast<std::size_t>(total) &&
           offset <= total - static_cast<std::int64_t>(size);
}

}  // namespace dravlink
