// Runs the inline assists on arbitrary text before the caret and checks what the accept path
// relies on: they never fail, an assist replaces at most the characters before the caret,
// an emoji replaces the whole shortcode token, and the offered text is valid UTF-8. The
// spell checker is the shared one over the system's dictionaries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "output/InlineAssistSuggestionProvider.h"

namespace text = quillora::foundation::text;

// Stops the run with the input that broke a promise.
#define REQUIRE(condition) ((condition) ? void() : std::abort())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The first byte chooses the context mode.
    constexpr auto& modes = quillora::allCases<quillora::SuggestionContextMode>;
    const quillora::SuggestionContextMode mode = modes[data[0] % modes.size()];
    const std::string before =
        text::decodeUtf8Lossy(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    const quillora::InlineAssistSuggestionProvider& assists = quillora::InlineAssistSuggestionProvider::shared();
    quillora::SuggestionSettingsSnapshot settings;
    settings.recentEmojiSelections = {"🚀", "😊"};
    const auto assist = assists.suggestion(before, "com.example.Writer", mode, settings);
    if (!assist) {
        return 0;
    }
    REQUIRE(text::isValidUtf8(assist->text) && !assist->text.empty());
    REQUIRE(assist->prefixReplacementCharacterCount > 0 &&
            static_cast<size_t>(assist->prefixReplacementCharacterCount) <= text::characterCount(before));
    if (assist->source == quillora::InlineAssistSuggestion::Source::emoji) {
        const auto token = assists.currentToken(before);
        REQUIRE(token &&
                text::characterCount(token->token) == static_cast<size_t>(assist->prefixReplacementCharacterCount));
    }
    return 0;
}
