// Runs the inline assists on arbitrary text before the caret and checks what the accept path
// relies on: they never fail, an assist replaces at most the characters before the caret,
// an emoji replaces the whole shortcode token, and the offered text is valid UTF-8. The
// spell checker is a scripted one with a small English word list and a few corrections, so
// that the correction path runs too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "output/InlineAssistSuggestionProvider.h"
#include "platform/sim/ScriptedSpellChecker.h"

namespace text = quillora::foundation::text;

namespace {

// The checker of every input, installed at the first one for the rest of the run.
quillora::platform::ScriptedSpellChecker& spellChecker()
{
    static quillora::platform::ScriptedSpellChecker checker("en_US");
    static const bool scripted = [] {
        checker.addWords("en_US", {"the", "there", "their", "receive", "definitely", "hello", "world", "quick"});
        checker.setCorrection("recieve", "receive");
        checker.setCorrection("wrold", "world");
        return true;
    }();
    static const quillora::platform::SpellChecker::Install install(checker);
    (void)scripted;
    return checker;
}

}  // namespace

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

    spellChecker().clearCalls();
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
