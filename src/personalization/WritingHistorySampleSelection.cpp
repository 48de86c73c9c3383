#include "personalization/WritingHistorySampleSelection.h"

#include <algorithm>
#include <deque>

#include "foundation/Text.h"
#include "text/ContextTextSanitizer.h"
#include "text/LanguageHelpers.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr size_t kMinimumCharacters = 20;
constexpr size_t kLanguageWindow = 400;
constexpr double kLanguageConfidence = 0.5;

using Samples = std::vector<const WritingHistorySample*>;

bool holdsText(const Samples& selection, const std::string& sampleText)
{
    return std::any_of(selection.begin(), selection.end(),
                       [&sampleText](const WritingHistorySample* chosen) { return chosen->text == sampleText; });
}

// Appends the newest samples of `pool` whose text is not chosen yet, while the selection
// holds fewer than `limit`.
void appendNewest(Samples& selection, Samples pool, size_t limit)
{
    std::stable_sort(pool.begin(), pool.end(), [](const WritingHistorySample* a, const WritingHistorySample* b) {
        return a->createdAt > b->createdAt;
    });
    for (const WritingHistorySample* sample : pool) {
        if (selection.size() >= limit) {
            return;
        }
        if (!holdsText(selection, sample->text)) {
            selection.push_back(sample);
        }
    }
}

// A text fits when no language is detected in its start or the detected code begins with
// the preferred one (compared with case).
bool fitsLanguage(const std::string& sampleText, const std::string& preferredCode)
{
    const std::optional<std::string> detected =
        dominantLanguageCode(text::prefix(sampleText, kLanguageWindow), kLanguageConfidence);
    return !detected || detected->starts_with(preferredCode);
}

// Replaces, from the last sample back, every sample in another language with the next
// unchosen sample that fits; stops at the first one that cannot be replaced.
void preferLanguage(Samples& selection, const Samples& sameApp, const Samples& others, const std::string& code)
{
    std::deque<const WritingHistorySample*> alternates;
    for (const Samples* pool : {&sameApp, &others}) {
        for (const WritingHistorySample* sample : *pool) {
            const bool alreadyUsed = holdsText(selection, sample->text) ||
                                     std::any_of(alternates.begin(), alternates.end(),
                                                 [sample](const auto* other) { return other->text == sample->text; });
            if (!alreadyUsed && fitsLanguage(sample->text, code)) {
                alternates.push_back(sample);
            }
        }
    }
    for (auto chosen = selection.rbegin(); chosen != selection.rend(); ++chosen) {
        if (fitsLanguage((*chosen)->text, code)) {
            continue;
        }
        if (alternates.empty()) {
            return;
        }
        *chosen = alternates.front();
        alternates.pop_front();
    }
}

}  // namespace

std::vector<std::string> selectWritingHistorySamples(const std::vector<WritingHistorySample>& entries,
                                                     const WritingHistoryQuery& query)
{
    if (query.maxSamples < 1 || query.maxCharacters < 1) {
        return {};
    }
    const auto maxSamples = static_cast<size_t>(query.maxSamples);
    Samples sameApp;
    Samples others;
    for (const WritingHistorySample& entry : entries) {
        if (text::characterCount(entry.text) < kMinimumCharacters) {
            continue;
        }
        const bool isSameApp = query.bundleIdentifier && entry.appBundleIdentifier == query.bundleIdentifier;
        (isSameApp ? sameApp : others).push_back(&entry);
    }
    if (sameApp.empty() && others.empty()) {
        return {};
    }

    Samples selection;
    if (query.bundleIdentifier) {
        const size_t quota = maxSamples == 1 ? 1 : maxSamples / 2;
        appendNewest(selection, sameApp, quota);
        if (query.longestSameAppSamples >= 1) {
            Samples remaining = sameApp;
            std::stable_sort(remaining.begin(), remaining.end(),
                             [](const WritingHistorySample* a, const WritingHistorySample* b) {
                                 return text::characterCount(a->text) > text::characterCount(b->text);
                             });
            const size_t limit = quota + static_cast<size_t>(query.longestSameAppSamples);
            for (const WritingHistorySample* sample : remaining) {
                if (selection.size() >= limit) {
                    break;
                }
                if (!holdsText(selection, sample->text)) {
                    selection.push_back(sample);
                }
            }
        }
    }
    appendNewest(selection, others, maxSamples);

    if (query.preferredLanguageCode) {
        preferLanguage(selection, sameApp, others, *query.preferredLanguageCode);
    }

    std::vector<std::string> pieces;
    auto budget = static_cast<size_t>(query.maxCharacters);
    for (const WritingHistorySample* sample : selection) {
        const std::string cleaned = sanitizedContextText(sample->text);
        if (text::characterCount(cleaned) < kMinimumCharacters) {
            continue;
        }
        std::string piece = text::prefix(cleaned, budget);
        if (piece.empty()) {
            break;
        }
        budget -= text::characterCount(piece);
        pieces.push_back(std::move(piece));
        if (budget < 1) {
            break;
        }
    }
    return pieces;
}

}  // namespace quillora
