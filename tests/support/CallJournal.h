#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::testing {

// The calls that fakes received, in order, as "<service>.<operation>" lines, so that a test can
// see the order of calls across services.
class CallJournal {
public:
    void record(std::string entry) { entries_.push_back(std::move(entry)); }
    const std::vector<std::string>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

    // The entries that begin with `prefix`, in order.
    std::vector<std::string> withPrefix(std::string_view prefix) const
    {
        std::vector<std::string> matching;
        std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(matching),
                     [&](const std::string& entry) { return entry.starts_with(prefix); });
        return matching;
    }

private:
    std::vector<std::string> entries_;
};

}  // namespace quillora::testing
