#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/SuggestionRequest.h"
#include "foundation/Bytes.h"
#include "foundation/Geometry.h"
#include "local_models/LlamaPromptCacheHint.h"

namespace quillora {

// Remembers the last request the local engine generated or prefilled for successfully and
// tells, for each new request, how many leading prompt bytes the runtime's prompt cache can
// keep: none when there was no such request or the field or the sampling values changed,
// else the bytes both prompts share. A plain value owned by the engine (main thread).
class LlamaPromptCacheHintTracker {
public:
    // The input frame's sides rounded to whole points, halves away from zero.
    struct RoundedRect {
        int64_t minX = 0;
        int64_t minY = 0;
        int64_t width = 0;
        int64_t height = 0;

        bool operator==(const RoundedRect&) const = default;
    };

    // Where the field sits: its rounded frame, or its element identifier when it has no frame
    // that rounds to whole points. Exactly one of the two is present.
    struct FieldAnchor {
        std::optional<RoundedRect> roundedInputFrame{};
        std::optional<std::string> fallbackElementIdentifier{};

        bool operator==(const FieldAnchor&) const = default;
    };

    // The identity of the focused field.
    struct FocusKey {
        std::string bundleIdentifier{};
        int32_t processIdentifier = 0;
        std::string role{};
        std::optional<std::string> subrole{};
        FieldAnchor fieldAnchor{};

        bool operator==(const FocusKey&) const = default;
    };

    // The request's sampling values. Doubles compare as numbers, so a NaN never matches.
    struct SamplingFingerprint {
        int64_t maxPredictionTokens = 0;
        double temperature = 0;
        int64_t topK = 0;
        double topP = 0;
        double minP = 0;
        double repetitionPenalty = 0;
        std::optional<uint32_t> randomSeed{};

        bool operator==(const SamplingFingerprint&) const = default;
    };

    struct CachedRequest {
        FocusKey focusKey{};
        SamplingFingerprint samplingFingerprint{};
        // The UTF-8 bytes of the request's prompt, the unit the runtime's cache records.
        foundation::Bytes promptBytes{};

        bool operator==(const CachedRequest&) const = default;
    };

    // The hint for the request: noPreviousRequest; focusChanged or samplingChanged (checked in
    // this order), which forget the last request; else the count of leading prompt bytes both
    // prompts share, noSharedPrefix for 0 and hit otherwise.
    LlamaPromptCacheHint hint(const SuggestionRequest& request);
    // Remembers the request as the last successful one.
    void recordSuccess(const SuggestionRequest& request);
    void reset() { lastRequest_.reset(); }

    const std::optional<CachedRequest>& lastRequest() const { return lastRequest_; }

    static CachedRequest cachedRequest(const SuggestionRequest& request);
    // None when a side is not finite or its rounded value lies outside the range of int64_t.
    static std::optional<RoundedRect> roundedRect(const foundation::Rect& frame);

    bool operator==(const LlamaPromptCacheHintTracker&) const = default;

private:
    std::optional<CachedRequest> lastRequest_;
};

}  // namespace quillora
