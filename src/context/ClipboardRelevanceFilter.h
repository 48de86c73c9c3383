#pragma once

#include "core/ClipboardRelevanceFiltering.h"
#include "foundation/WallTime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillora {

// Admits clipboard text into a prompt only when it was copied recently, after the filter first
// saw the clipboard, and shares a word with the text before the caret; of a text of five or
// more lines it keeps only the lines that share a word. Main thread only.
class ClipboardRelevanceFilter final : public ClipboardRelevanceFiltering {
public:
    using DateProvider = std::function<foundation::WallTime()>;
    using WordSet = std::unordered_set<std::string>;

    // How long after a change of the pasteboard its text may still be admitted.
    static constexpr double freshnessWindowSeconds = 300;

    explicit ClipboardRelevanceFilter(DateProvider dateProvider = foundation::WallTime::now);

    std::optional<std::string> relevantContext(const std::optional<std::string>& clipboardContext, int64_t changeCount,
                                               const std::string& precedingText) override;

    // Lowercased runs of letters, marks and numbers: of at least 3 characters, or of any length
    // when they hold a CJK scalar; every CJK scalar also counts as a word of its own.
    static WordSet wordSet(std::string_view text);

    std::optional<int64_t> baselineChangeCount() const { return baselineChangeCount_; }
    std::optional<foundation::WallTime> lastObservedChangeDate() const { return lastObservedChangeDate_; }

private:
    DateProvider dateProvider_;
    std::optional<int64_t> baselineChangeCount_;
    std::optional<foundation::WallTime> lastObservedChangeDate_;
};

}  // namespace quillora
