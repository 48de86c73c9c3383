#include "output/SystemWordRecognizer.h"

#include "foundation/MainExecutor.h"
#include "foundation/Utf8.h"
#include "platform/SpellChecker.h"

#include <algorithm>
#include <vector>

namespace quillora {

namespace text = foundation::text;
using platform::SpellChecker;

namespace {

bool isOnMainThread()
{
    const foundation::MainExecutor* executor = foundation::MainExecutor::installed();
    return executor == nullptr || executor->isMainThread();
}

// One tag for every call of the process, obtained on first use (on the main thread).
SpellChecker::DocumentTag documentTag()
{
    static const SpellChecker::DocumentTag tag = SpellChecker::shared().uniqueSpellDocumentTag();
    return tag;
}

// The language argument of a checker call: empty asks for the checker's own language.
std::string checkerLanguage(std::optional<std::string_view> code)
{
    return SystemWordRecognizer::spellCheckerLanguage(code).value_or(std::string());
}

SpellChecker::Range wholeWord(std::string_view word) { return {0, text::utf16Length(word)}; }

}  // namespace

std::optional<std::string> SystemWordRecognizer::spellCheckerLanguage(std::optional<std::string_view> code)
{
    if (!code || code->empty()) {
        return std::nullopt;
    }
    std::string language(*code);
    std::ranges::replace(language, '-', '_');
    const std::vector<std::string> available = SpellChecker::shared().availableLanguages();
    for (const std::string& candidate : {language, language.substr(0, language.find('_'))}) {
        if (std::ranges::find(available, candidate) != available.end()) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool SystemWordRecognizer::isValidWord(std::string_view word, std::optional<std::string_view> language) const
{
    if (word.empty() || !isOnMainThread()) {
        return true;
    }
    return !SpellChecker::shared().checkSpelling(word, 0, checkerLanguage(language), documentTag());
}

bool SystemWordRecognizer::hasCompletion(std::string_view prefix, std::optional<std::string_view> language) const
{
    if (prefix.empty() || !isOnMainThread()) {
        return true;
    }
    const std::optional<std::vector<std::string>> completions =
        SpellChecker::shared().completions(wholeWord(prefix), prefix, checkerLanguage(language), documentTag());
    return !completions || !completions->empty();
}

bool SystemWordRecognizer::hasGuesses(std::string_view word, std::optional<std::string_view> language) const
{
    if (word.empty() || !isOnMainThread()) {
        return false;
    }
    const std::optional<std::vector<std::string>> guesses =
        SpellChecker::shared().guesses(wholeWord(word), word, checkerLanguage(language), documentTag());
    return guesses && !guesses->empty();
}

foundation::Task<bool> SystemWordRecognizer::isValidWordAsync(std::string word,
                                                              std::optional<std::string> language) const
{
    // Runs on the main executor, where the checker answers; the recognizer has no state.
    co_return SystemWordRecognizer().isValidWord(word, language);
}

}  // namespace quillora
