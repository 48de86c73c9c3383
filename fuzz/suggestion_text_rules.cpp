// Runs the text rules that see the raw field text (eligibility gate, context window, mode
// inference, caret-word split, overlap trimming) on arbitrary bytes split into the text
// before and after the caret, and checks what their callers rely on: they never fail, the
// window is a suffix of the text within its limits, the caret-word split puts the text back
// together, and the trimmed completion is valid text no longer than the completion.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "output/LocalGenerationPolicy.h"
#include "prompting/ContextModeInference.h"
#include "prompting/PrecedingContextWindow.h"
#include "prompting/SuggestionEligibility.h"
#include "prompting/TrailingTextOverlap.h"

namespace {

namespace text = quillora::foundation::text;

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte chooses where the caret is and the window's limits.
    const uint8_t control = data[0];
    const std::string input =
        text::decodeUtf8Lossy(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const size_t caret = input.size() * control / 255;
    size_t split = caret;
    while (split < input.size() && !text::isCharacterBoundary(input, split)) {
        ++split;
    }
    const std::string before = input.substr(0, split);
    const std::string after = input.substr(split);

    quillora::isEligibleForSuggestion(before);
    quillora::qualifiesAfterTrailingTerminator(before);

    quillora::SuggestionConfiguration configuration;
    configuration.maxPrefixWords = control % 7;
    configuration.maxPrefixCharacters = control % 41;
    const std::string window = quillora::precedingContextWindow(before, configuration);
    require(before.ends_with(window));
    require(text::characterCount(window) <= static_cast<size_t>(configuration.maxPrefixCharacters));

    quillora::FocusedInputContext context;
    context.bundleIdentifier = "com.apple.Terminal";
    context.applicationName = "Terminal";
    context.precedingText = before;
    context.trailingText = after;
    const auto mode = quillora::inferredContextMode(context, window, after, after);
    if (const auto caretWord = quillora::caretWordSplit(context, mode, after)) {
        require(caretWord->head + caretWord->tail == before);
        require(caretWord->tail.ends_with(caretWord->word));
    }

    const std::string trimmed = quillora::trimmingTrailingTextOverlap(before, after);
    require(text::isValidUtf8(trimmed));
    require(text::characterCount(trimmed) <= text::characterCount(before));
    return 0;
}
