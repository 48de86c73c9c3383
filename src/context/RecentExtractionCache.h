#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillora {

// The few most recently stored or used values, keyed by a screenshot and the field text next
// to it, so that an unchanged screen region beside an unchanged field is not read again.
template <class Value>
struct RecentExtractionCache {
    struct Key {
        uint64_t imageHash = 0;
        uint64_t fieldTextHash = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        Value value;
        bool operator==(const Entry&) const = default;
    };

    int64_t limit = 4;
    // Most recently stored or used first; no two entries have equal keys.
    std::vector<Entry> entries{};

    // The value stored under `key`, whose entry moves to the front; none when not cached.
    std::optional<Value> lookup(const Key& key)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->key == key) {
                Entry entry = std::move(*it);
                entries.erase(it);
                entries.insert(entries.begin(), entry);
                return std::move(entry.value);
            }
        }
        return std::nullopt;
    }

    // Stores `value` in front, replacing an entry of the same key and dropping the oldest ones
    // beyond the limit.
    void insert(const Key& key, Value value)
    {
        std::erase_if(entries, [&](const Entry& entry) { return entry.key == key; });
        entries.insert(entries.begin(), Entry{key, std::move(value)});
        while (static_cast<int64_t>(entries.size()) > limit && !entries.empty())
            entries.pop_back();
    }

    bool operator==(const RecentExtractionCache&) const = default;
};

}  // namespace quillora
