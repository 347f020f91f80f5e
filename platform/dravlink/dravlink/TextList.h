// The texts of a list answer (groups, devices) held in one buffer: a large
// fleet's device list is a hundred thousand texts, kept for the life of a
// login and read one by one by the hosts.
//
// Threads: built by one thread, then shared read-only (through a
// shared_ptr<const TextList>).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravlink {

class TextList {
public:
    void Add(std::string_view text) {
        data_.append(text);
        ends_.push_back(data_.size());
    }
    std::size_t Size() const { return ends_.size(); }
    std::string_view At(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(data_).substr(begin, ends_[i] - begin);
    }
    void Reserve(std::size_t texts, std::size_t bytes) {
        ends_.reserve(texts);
        data_.reserve(bytes);
    }
    // Room for `bytes` more of text: a page's texts go in without the
    // buffer being copied at every doubling, and pages in a row still grow
    // it at least twofold.
    void ReserveMore(std::size_t bytes) {
        if (data_.size() + bytes > data_.capacity())
            data_.reserve(std::max(data_.size() + bytes, 2 * data_.capacity()));
    }

private:
    std::string data_;
    std::vector<std::size_t> ends_;
};

}  // namespace dravlink
