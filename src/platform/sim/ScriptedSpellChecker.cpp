#include "platform/sim/ScriptedSpellChecker.h"

#include "foundation/Text.h"

#include <algorithm>

namespace quillora::platform {

namespace text = foundation::text;

ScriptedSpellChecker::ScriptedSpellChecker(std::string currentLanguage) : currentLanguage_(std::move(currentLanguage))
{
}

void ScriptedSpellChecker::addWords(const std::string& language, const std::vector<std::string>& words)
{
    std::set<std::string>& list = words_[language];
    for (const std::string& word : words) {
        list.insert(text::lowercased(word));
    }
}

void ScriptedSpellChecker::setGuesses(const std::string& word, std::vector<std::string> guesses)
{
    guesses_[word] = std::move(guesses);
}

void ScriptedSpellChecker::setCorrection(const std::string& word, std::string correction)
{
    corrections_[word] = std::move(correction);
}

bool ScriptedSpellChecker::record(const char* operation, std::string_view word, const std::string& language)
{
    calls_.push_back({operation, std::string(word), language});
    return words_.contains(language);
}

std::vector<std::string> ScriptedSpellChecker::installedLanguages()
{
    std::vector<std::string> languages;
    for (const auto& [language, words] : words_) {
        languages.push_back(language);
    }
    return languages;
}

std::string ScriptedSpellChecker::currentLanguage() { return currentLanguage_; }

bool ScriptedSpellChecker::isCorrectlySpelled(std::string_view word, const std::string& language)
{
    return !record("isCorrectlySpelled", word, language) || words_.at(language).contains(text::lowercased(word));
}

std::optional<std::vector<std::string>> ScriptedSpellChecker::completionsFor(std::string_view partialWord,
                                                                             const std::string& language)
{
    if (!record("completions", partialWord, language)) {
        return std::nullopt;
    }
    const std::string key = text::lowercased(partialWord);
    std::vector<std::string> completions;
    for (const std::string& word : words_.at(language)) {
        if (word.starts_with(key)) {
            completions.push_back(word);
        }
    }
    std::ranges::stable_sort(completions, {}, [](const std::string& word) { return word.size(); });
    return completions;
}

std::optional<std::vector<std::string>> ScriptedSpellChecker::guessesFor(std::string_view word,
                                                                         const std::string& language)
{
    if (!record("guesses", word, language)) {
        return std::nullopt;
    }
    const auto found = guesses_.find(std::string(word));
    return found == guesses_.end() ? std::vector<std::string>() : found->second;
}

std::optional<std::string> ScriptedSpellChecker::correctionFor(std::string_view word, const std::string& language)
{
    if (!record("correction", word, language)) {
        return std::nullopt;
    }
    const auto found = corrections_.find(std::string(word));
    return found == corrections_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

}  // namespace quillora::platform
