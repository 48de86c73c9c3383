#pragma once

#include "platform/Locale.h"
#include "platform/SpellChecker.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

// The spell checker over Hunspell dictionaries. Every "<name>.aff" and "<name>.dic" pair in
// the dictionary folders is an available language "<name>" (such as "en_US"); a bare
// language code ("en", "de") is available too and names the dictionary of that language
// whose region repeats the language ("de_DE"), "en_US" for English, else the first
// in order. The current language is the locale's when a dictionary serves it, else English,
// else the first installed language.
//
// Each dictionary is loaded on first use and kept. Completions come from a prefix search,
// ignoring case, over the dictionary's stems (its word list without affix expansion),
// keeping those the dictionary accepts as words on their own; a partial word that starts
// with a capital gets capitalised completions. The guesses for a misspelled word are
// Hunspell's suggestions and its correction the first of them; a word the dictionary accepts
// has neither. Dictionaries in another encoding than UTF-8 are converted.
class HunspellSpellChecker final : public SpellChecker {
public:
    explicit HunspellSpellChecker(const std::vector<std::filesystem::path>& dictionaryFolders = {"/usr/share/hunspell"},
                                  const Locale& locale = Locale::current());
    ~HunspellSpellChecker() override;

protected:
    std::vector<std::string> installedLanguages() override;
    std::string currentLanguage() override;
    bool isCorrectlySpelled(std::string_view word, const std::string& language) override;
    std::optional<std::vector<std::string>> completionsFor(std::string_view partialWord,
                                                           const std::string& language) override;
    std::optional<std::vector<std::string>> guessesFor(std::string_view word, const std::string& language) override;
    std::optional<std::string> correctionFor(std::string_view word, const std::string& language) override;

private:
    class Dictionary;

    // The loaded dictionary of an available language, else null.
    Dictionary* dictionary(const std::string& language);
    std::optional<std::string> dictionaryName(const std::string& language) const;

    // Dictionary name to its files' path without the extension.
    std::map<std::string, std::filesystem::path> installed_;
    // Bare language code to the dictionary name that serves it.
    std::map<std::string, std::string> languageDictionaries_;
    std::string currentLanguage_;
    std::map<std::string, std::unique_ptr<Dictionary>> loaded_;
};

}  // namespace quillora::platform
