#pragma once

#include "foundation/Polymorphic.h"
#include "foundation/Utf8.h"
#include "platform/SharedService.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// The system spell checker: whether words are spelled correctly, and completions, guesses
// and a correction for a word, per language.
//
// Contract:
// - Main thread only. Every call checks the thread: in debug builds a call from another
//   thread (while a main executor is installed) aborts; in release builds it is refused
//   without reaching the dictionaries (an empty or absent answer) and counted in
//   refusedCallCount(). Callers that may run elsewhere decide for themselves what to answer.
// - Text positions are UTF-16 code units (location, length), as accessibility gives them.
//   A range that reaches past the end of the text gets no answer.
// - A language is a code such as "en_US" or "en" as availableLanguages() lists it ("-" is
//   read as "_"). An empty language means the checker's current language(). A language
//   that is not available gets no answer: no misspelling, and no completions, guesses or
//   correction; it is never an error per word.
// - Document tags group the calls of one document; every call passes the tag it got from
//   uniqueSpellDocumentTag(); a checker never hands out the same tag twice.
class SpellChecker : public foundation::Polymorphic {
public:
    using DocumentTag = std::int64_t;
    using Install = SharedService<SpellChecker>::Scope;

    // A range of a text in UTF-16 code units.
    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;

        bool operator==(const Range&) const = default;
    };

    // The installed instance; throws ServiceNotInstalled when none is (SharedService.h).
    static SpellChecker& shared() { return SharedService<SpellChecker>::get("SpellChecker"); }

    // The languages with an installed dictionary, sorted.
    std::vector<std::string> availableLanguages();
    // The language used when a call passes none; empty when no dictionary is installed.
    std::string language();
    DocumentTag uniqueSpellDocumentTag();

    // The first misspelled word that starts at or after `startingAt`, without wrapping
    // around to the start; none when every word from there on is spelled correctly.
    std::optional<Range> checkSpelling(std::string_view text, std::size_t startingAt, std::string_view language,
                                       DocumentTag tag);
    // Words that begin with the partial word in `partialWordRange`, shortest first.
    std::optional<std::vector<std::string>> completions(Range partialWordRange, std::string_view text,
                                                        std::string_view language, DocumentTag tag);
    // Likely intended spellings of the (misspelled) word in `wordRange`, best first.
    std::optional<std::vector<std::string>> guesses(Range wordRange, std::string_view text, std::string_view language,
                                                    DocumentTag tag);
    // The one correction the checker would apply to a misspelled word; none for a word
    // spelled correctly or without a likely correction.
    std::optional<std::string> correction(Range wordRange, std::string_view text, std::string_view language,
                                          DocumentTag tag);

    // Calls refused because they came from a thread other than the main thread.
    std::size_t refusedCallCount() const { return refusedCalls_.load(); }

protected:
    // The implementation's side. Words are UTF-8; `language` is never empty (an empty
    // request was replaced by currentLanguage(); none is available then and nothing is
    // called). An unavailable language gives the absent answer, and every word counts as
    // spelled correctly in it.
    virtual std::vector<std::string> installedLanguages() = 0;
    virtual std::string currentLanguage() = 0;
    virtual bool isCorrectlySpelled(std::string_view word, const std::string& language) = 0;
    virtual std::optional<std::vector<std::string>> completionsFor(std::string_view partialWord,
                                                                   const std::string& language) = 0;
    virtual std::optional<std::vector<std::string>> guessesFor(std::string_view word, const std::string& language) = 0;
    virtual std::optional<std::string> correctionFor(std::string_view word, const std::string& language) = 0;

private:
    // True on the main thread (or with no executor installed); otherwise asserts (debug),
    // counts the refusal and returns false.
    bool admit(const char* function);
    // The language a call uses: "-" read as "_", empty replaced by the current language.
    std::string effectiveLanguage(std::string_view language);
    // The UTF-8 word of a UTF-16 range; none when the range is past the end or empty.
    static std::optional<std::string_view> wordIn(std::string_view text, Range range);
    // Admits the call, resolves the language and the word of `range`, and asks `ask`.
    template <class Answer, class Ask>
    std::optional<Answer> askAboutWord(const char* function, Range range, std::string_view text,
                                       std::string_view language, Ask ask);

    std::atomic<std::size_t> refusedCalls_{0};
    std::atomic<DocumentTag> lastTag_{0};
};

}  // namespace quillora::platform
