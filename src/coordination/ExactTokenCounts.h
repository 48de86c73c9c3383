#pragma once

// The local model's token counts of the side texts of recent requests. The side texts of a
// field stay the same from one keystroke to the next, and counting them means a trip to the
// runtime's counting thread and back, with whatever else the main thread has queued run in the
// middle of the request build; with the counts at hand the request is built at once.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillora {

class ExactTokenCounts {
public:
    // The count of `text` in the vocabulary of `model`, when it was counted.
    std::optional<int64_t> known(std::string_view text, const std::optional<std::string>& model) const
    {
        if (model != model_) {
            return std::nullopt;
        }
        const auto found = counts_.find(std::string(text));
        return found == counts_.end() ? std::nullopt : std::optional(found->second);
    }

    // Keeps a count; the counts of another model are dropped, and all of them once there are
    // more than a few requests' worth.
    void remember(std::string text, const std::optional<std::string>& model, int64_t count)
    {
        if (model != model_ || counts_.size() >= capacity) {
            counts_.clear();
            model_ = model;
        }
        counts_.insert_or_assign(std::move(text), count);
    }

private:
    static constexpr std::size_t capacity = 32;
    std::optional<std::string> model_;
    std::unordered_map<std::string, int64_t> counts_;
};

}  // namespace quillora
