#pragma once

#include "platform/SpellChecker.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillora::platform {

// A spell checker with exact answers for tests. Each language has a word list: a word is
// spelled correctly when the list holds it (ignoring case), and completions are the listed
// words that begin with the partial word, shortest first. Guesses and corrections are
// scripted per word (in any language); a word without them has no guesses and no
// correction. A language is available once it has a word list. Calls that reach the
// checker are recorded in order.
class ScriptedSpellChecker final : public SpellChecker {
public:
    struct Call {
        std::string operation;  // "isCorrectlySpelled", "completions", "guesses" or "correction"
        std::string word;
        std::string language;

        bool operator==(const Call&) const = default;
    };

    explicit ScriptedSpellChecker(std::string currentLanguage = "en_US");

    void addWords(const std::string& language, const std::vector<std::string>& words);
    void setGuesses(const std::string& word, std::vector<std::string> guesses);
    void setCorrection(const std::string& word, std::string correction);

    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

protected:
    std::vector<std::string> installedLanguages() override;
    std::string currentLanguage() override;
    bool isCorrectlySpelled(std::string_view word, const std::string& language) override;
    std::optional<std::vector<std::string>> completionsFor(std::string_view partialWord,
                                                           const std::string& language) override;
    std::optional<std::vector<std::string>> guessesFor(std::string_view word, const std::string& language) override;
    std::optional<std::string> correctionFor(std::string_view word, const std::string& language) override;

private:
    // Records the call; true when the language has a word list.
    bool record(const char* operation, std::string_view word, const std::string& language);

    std::string currentLanguage_;
    std::map<std::string, std::set<std::string>> words_;  // lower-cased, per language
    std::map<std::string, std::vector<std::string>> guesses_;
    std::map<std::string, std::string> corrections_;
    std::vector<Call> calls_;
};

}  // namespace quillora::platform
