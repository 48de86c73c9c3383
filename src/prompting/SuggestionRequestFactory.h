#pragma once

// Turns the focused field at the start of a generation, the settings, the built-in
// configuration and the side texts gathered for the field into the request that every engine
// reads: the caret texts (raw for matching, redacted for prompts), the writing mode, the
// length and token limit, the detected language, the side texts capped, sanitised and fitted
// into a shared token budget, and the rendered prompt. Keeps nothing between calls.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FocusedInputContext.h"
#include "core/PersonalizationContextProviding.h"
#include "core/SuggestionConfiguration.h"
#include "core/SuggestionRequest.h"
#include "core/SuggestionSettingsSnapshot.h"
#include "foundation/Task.h"

namespace quillora {

struct SuggestionRequestBuildResult {
    SuggestionRequest request;
    // The text shown for diagnostics: the instruction preview for the on-device engine, the
    // rendered prompt for every other engine.
    std::string promptPreview;

    bool operator==(const SuggestionRequestBuildResult&) const = default;
};

namespace SuggestionRequestFactory {

// A caller's exact token count of a text (a model's tokenizer), or none when it cannot count
// it; awaited on the main thread.
using TokenCounter = std::function<foundation::Task<std::optional<int64_t>>(std::string text)>;

// Builds the request on the current main executor; never fails.
//
// The side texts: the clipboard text (used only with clipboard context on and ultra-light
// mode off), the personalization text (not in an application whose profile switches
// autocomplete off) and the profile and compatibility guidance are sanitised and capped (1200,
// 1200 and 600 characters, a cut text ending in "..."); the screen text is sanitised (screen
// context on, ultra-light off). The four then share 420 tokens, counted with `tokenCounter`
// when given (the approximate count standing in where it answers none), else with the
// approximate count. The recent writing samples go to the prompt unchanged.
//
// The mode is the application profile's override, else the settings' override, else the one
// inferred from the field. The token limit follows the length preset (the profile's, else the
// settings'): 8, 12 or 18, and 8, 11 or 11 in ultra-light mode.
//
// The request keeps the text around the caret as the field holds it (prefixText,
// suffixText) for matching generated text against the field; every prompt text is built from
// the same texts with credentials replaced by "redacted credential" (promptPrefixText,
// promptSuffixText), redacted before they are cut so that a cut cannot hide a secret.
foundation::Task<SuggestionRequestBuildResult> buildRequest(
    FocusedInputContext context, SuggestionSettingsSnapshot settings, SuggestionConfiguration configuration,
    std::optional<std::string> clipboardText,
    std::optional<PersonalizationContextProviding::PromptContext> personalization,
    std::optional<std::string> screenText, std::vector<std::string> previousUserInputs, TokenCounter tokenCounter = {});

// The exact token counts a caller already holds: a text's count, or none when it has not
// counted that text.
using KnownTokenCount = std::function<std::optional<int64_t>(std::string_view text)>;

// The request buildRequest builds, built at once on the main thread without awaiting, so that
// nothing else the main thread does runs in the middle of it. The side texts are counted with
// `knownTokenCount` when given, else with the approximate count; none when a count they need is
// not known (buildRequest then counts it).
std::optional<SuggestionRequestBuildResult> buildRequestNow(
    const FocusedInputContext& context, const SuggestionSettingsSnapshot& settings,
    const SuggestionConfiguration& configuration, const std::optional<std::string>& clipboardText,
    const std::optional<PersonalizationContextProviding::PromptContext>& personalization,
    const std::optional<std::string>& screenText, std::vector<std::string> previousUserInputs,
    const KnownTokenCount& knownTokenCount = {});

}  // namespace SuggestionRequestFactory

}  // namespace quillora
