#include "local_models/LlamaPromptCacheHintTracker.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

using Status = LlamaPromptCacheHint::Status;

// The value rounded half away from zero, when it is finite and fits int64_t.
std::optional<int64_t> roundedPoint(double value)
{
    const double rounded = std::round(value);
    // 2^63 is exactly representable; every double below it and not below -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(rounded) || rounded < -limit || rounded >= limit) {
        return std::nullopt;
    }
    return static_cast<int64_t>(rounded);
}

}  // namespace

std::optional<LlamaPromptCacheHintTracker::RoundedRect> LlamaPromptCacheHintTracker::roundedRect(
    const foundation::Rect& frame)
{
    const std::optional<int64_t> minX = roundedPoint(frame.minX());
    const std::optional<int64_t> minY = roundedPoint(frame.minY());
    const std::optional<int64_t> width = roundedPoint(std::abs(frame.width));
    const std::optional<int64_t> height = roundedPoint(std::abs(frame.height));
    if (!minX || !minY || !width || !height) {
        return std::nullopt;
    }
    return RoundedRect{.minX = *minX, .minY = *minY, .width = *width, .height = *height};
}

LlamaPromptCacheHintTracker::CachedRequest LlamaPromptCacheHintTracker::cachedRequest(const SuggestionRequest& request)
{
    const FocusedInputContext& context = request.context;
    FieldAnchor anchor;
    if (context.inputFrameRect) {
        anchor.roundedInputFrame = roundedRect(*context.inputFrameRect);
    }
    if (!anchor.roundedInputFrame) {
        // No frame, or one that does not round to whole points: the element stands for the field.
        anchor.fallbackElementIdentifier = context.elementIdentifier;
    }
    return {
        .focusKey =
            {
                .bundleIdentifier = context.bundleIdentifier,
                .processIdentifier = context.processIdentifier,
                .role = context.role,
                .subrole = context.subrole,
                .fieldAnchor = std::move(anchor),
            },
        .samplingFingerprint =
            {
                .maxPredictionTokens = request.maxPredictionTokens,
                .temperature = request.temperature,
                .topK = request.topK,
                .topP = request.topP,
                .minP = request.minP,
                .repetitionPenalty = request.repetitionPenalty,
                .randomSeed = request.randomSeed,
            },
        .promptBytes = foundation::utf8Bytes(request.prompt),
    };
}

LlamaPromptCacheHint LlamaPromptCacheHintTracker::hint(const SuggestionRequest& request)
{
    if (!lastRequest_) {
        return {.status = Status::noPreviousRequest};
    }
    const CachedRequest next = cachedRequest(request);
    if (next.focusKey != lastRequest_->focusKey) {
        lastRequest_.reset();
        return {.status = Status::focusChanged};
    }
    if (next.samplingFingerprint != lastRequest_->samplingFingerprint) {
        lastRequest_.reset();
        return {.status = Status::samplingChanged};
    }
    const foundation::Bytes& last = lastRequest_->promptBytes;
    const auto shared = static_cast<int64_t>(std::ranges::mismatch(last, next.promptBytes).in1 - last.begin());
    return {.reusablePromptBytes = shared, .status = shared == 0 ? Status::noSharedPrefix : Status::hit};
}

void LlamaPromptCacheHintTracker::recordSuccess(const SuggestionRequest& request)
{
    lastRequest_ = cachedRequest(request);
}

}  // namespace quillora
