#include "platform/linux/HunspellSpellChecker.h"

#include "foundation/Files.h"
#include "foundation/Text.h"

#include <hunspell.hxx>
#include <unicode/ucnv.h>

#include <algorithm>
#include <climits>
#include <set>
#include <system_error>
#include <tuple>

namespace quillora::platform {

namespace text = foundation::text;

namespace {

constexpr std::size_t kMaxCompletions = 50;

// `input` converted between two encodings (ICU converter names); empty when it fails.
std::string convert(std::string_view input, const char* to, const char* from)
{
    if (input.empty() || input.size() > INT_MAX) {
        return {};
    }
    const auto length = static_cast<int32_t>(input.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_convert(to, from, nullptr, 0, input.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR || needed <= 0) {
        return {};
    }
    std::string output(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    ucnv_convert(to, from, output.data(), needed, input.data(), length, &status);
    return U_SUCCESS(status) ? output : std::string();
}

// The word of one line of a .dic file: up to its flags ("/"; "\/" is a slash of the word),
// a tab, or a space that starts a morphological field ("po:noun").
std::string stemOfLine(std::string_view line)
{
    std::string stem;
    for (std::size_t index = 0; index < line.size(); ++index) {
        const char character = line[index];
        if (character == '\\' && index + 1 < line.size() && line[index + 1] == '/') {
            stem += '/';
            ++index;
            continue;
        }
        const bool startsField = character == ' ' && index + 3 < line.size() && line[index + 3] == ':';
        if (character == '/' || character == '\t' || character == '\r' || startsField) {
            break;
        }
        stem += character;
    }
    return stem;
}

bool startsWithCapital(std::string_view word)
{
    const std::optional<char32_t> first = text::firstScalar(word);
    return first && (text::generalCategory(*first) == text::GeneralCategory::uppercaseLetter ||
                     text::generalCategory(*first) == text::GeneralCategory::titlecaseLetter);
}

}  // namespace

// One loaded Hunspell dictionary with its stem list for completions (read on first use).
class HunspellSpellChecker::Dictionary {
public:
    explicit Dictionary(const std::filesystem::path& files)
        : affixPath_(files.string() + ".aff"), wordsPath_(files.string() + ".dic"),
          hunspell_(affixPath_.c_str(), wordsPath_.c_str()), encoding_(hunspell_.get_dict_encoding()),
          isUtf8_(ucnv_compareNames(encoding_.c_str(), "UTF-8") == 0)
    {
    }

    bool spell(std::string_view word) { return hunspell_.spell(toDictionary(word)); }

    std::vector<std::string> suggest(std::string_view word)
    {
        std::vector<std::string> suggestions;
        for (const std::string& suggestion : hunspell_.suggest(toDictionary(word))) {
            suggestions.push_back(fromDictionary(suggestion));
        }
        return suggestions;
    }

    std::vector<std::string> completions(std::string_view partialWord)
    {
        const std::vector<Stem>& stems = loadedStems();
        const std::string key = text::lowercased(partialWord);
        std::vector<const Stem*> matches;
        for (auto stem = std::ranges::lower_bound(stems, key, {}, &Stem::key);
             stem != stems.end() && stem->key.starts_with(key); ++stem) {
            matches.push_back(&*stem);
        }
        std::ranges::stable_sort(matches, {}, [](const Stem* stem) { return stem->key.size(); });
        const bool capitalise = startsWithCapital(partialWord);
        std::vector<std::string> completions;
        for (const Stem* stem : matches) {
            if (completions.size() == kMaxCompletions) {
                break;
            }
            std::string word = stem->word;
            if (capitalise && !startsWithCapital(word)) {
                word = text::uppercased(text::prefix(word, 1)) + text::dropFirst(word, 1);
            }
            if (std::ranges::find(completions, word) == completions.end() && spell(stem->word)) {
                completions.push_back(std::move(word));
            }
        }
        return completions;
    }

private:
    struct Stem {
        std::string key;  // the word lower-cased
        std::string word;
    };

    const std::vector<Stem>& loadedStems()
    {
        if (stems_) {
            return *stems_;
        }
        stems_.emplace();
        std::string contents;
        try {
            const foundation::Bytes bytes = foundation::files::readFile(wordsPath_);
            contents.assign(bytes.begin(), bytes.end());
        } catch (const foundation::files::FileError&) {
            return *stems_;  // Hunspell read it a moment ago; without it there are no completions
        }
        std::string_view rest = contents;
        rest.remove_prefix(std::min(rest.size(), rest.find('\n')));  // the first line holds the word count
        while (!rest.empty()) {
            rest.remove_prefix(1);
            const std::string_view line = rest.substr(0, rest.find('\n'));
            rest.remove_prefix(line.size());
            std::string word = line.starts_with('\t') ? std::string() : fromDictionary(stemOfLine(line));
            if (!word.empty()) {
                stems_->push_back({text::lowercased(word), std::move(word)});
            }
        }
        std::ranges::sort(
            *stems_, [](const Stem& a, const Stem& b) { return std::tie(a.key, a.word) < std::tie(b.key, b.word); });
        stems_->erase(
            std::unique(stems_->begin(), stems_->end(), [](const Stem& a, const Stem& b) { return a.word == b.word; }),
            stems_->end());
        return *stems_;
    }

    std::string toDictionary(std::string_view word) const
    {
        return isUtf8_ ? std::string(word) : convert(word, encoding_.c_str(), "UTF-8");
    }
    std::string fromDictionary(std::string_view word) const
    {
        return isUtf8_ ? text::decodeUtf8Lossy(word) : convert(word, "UTF-8", encoding_.c_str());
    }

    const std::string affixPath_;
    const std::string wordsPath_;
    Hunspell hunspell_;
    const std::string encoding_;
    const bool isUtf8_;
    std::optional<std::vector<Stem>> stems_;
};

HunspellSpellChecker::HunspellSpellChecker(const std::vector<std::filesystem::path>& dictionaryFolders,
                                           const Locale& locale)
{
    for (const std::filesystem::path& folder : dictionaryFolders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::filesystem::path& path = entry.path();
            std::filesystem::path affix = path;
            affix.replace_extension(".aff");
            if (path.extension() == ".dic" && std::filesystem::exists(affix, error)) {
                installed_.emplace(path.stem().string(), affix.replace_extension());
            }
        }
    }
    for (const auto& [name, files] : installed_) {
        const std::string language = name.substr(0, name.find('_'));
        const std::string preferred = language == "en" ? "en_US" : language + "_" + text::uppercased(language);
        if (installed_.contains(preferred)) {
            languageDictionaries_[language] = preferred;
        } else {
            languageDictionaries_.emplace(language, name);  // the first in order, unless preferred
        }
    }
    for (const std::optional<std::string>& candidate :
         {std::optional<std::string>(locale.identifier()), locale.languageCode(), std::optional<std::string>("en")}) {
        if (candidate && dictionaryName(*candidate)) {
            currentLanguage_ = *dictionaryName(*candidate);
            return;
        }
    }
    if (!installed_.empty()) {
        currentLanguage_ = installed_.begin()->first;
    }
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

std::optional<std::string> HunspellSpellChecker::dictionaryName(const std::string& language) const
{
    if (installed_.contains(language)) {
        return language;
    }
    if (const auto found = languageDictionaries_.find(language); found != languageDictionaries_.end()) {
        return found->second;
    }
    return std::nullopt;
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionary(const std::string& language)
{
    const std::optional<std::string> name = dictionaryName(language);
    if (!name) {
        return nullptr;
    }
    std::unique_ptr<Dictionary>& slot = loaded_[*name];
    if (!slot) {
        slot = std::make_unique<Dictionary>(installed_.at(*name));
    }
    return slot.get();
}

std::vector<std::string> HunspellSpellChecker::installedLanguages()
{
    std::set<std::string> languages;
    for (const auto& [name, files] : installed_) {
        languages.insert(name);
    }
    for (const auto& [language, name] : languageDictionaries_) {
        languages.insert(language);
    }
    return {languages.begin(), languages.end()};
}

std::string HunspellSpellChecker::currentLanguage() { return currentLanguage_; }

bool HunspellSpellChecker::isCorrectlySpelled(std::string_view word, const std::string& language)
{
    Dictionary* loaded = dictionary(language);
    return loaded == nullptr || loaded->spell(word);
}

std::optional<std::vector<std::string>> HunspellSpellChecker::completionsFor(std::string_view partialWord,
                                                                             const std::string& language)
{
    Dictionary* loaded = dictionary(language);
    if (loaded == nullptr) {
        return std::nullopt;
    }
    return loaded->completions(partialWord);
}

std::optional<std::vector<std::string>> HunspellSpellChecker::guessesFor(std::string_view word,
                                                                         const std::string& language)
{
    Dictionary* loaded = dictionary(language);
    if (loaded == nullptr) {
        return std::nullopt;
    }
    // Hunspell suggests spellings for correct words too (other forms, split words); a word
    // the dictionary accepts has no guesses, as for the platform's checker.
    if (loaded->spell(word)) {
        return std::vector<std::string>();
    }
    return loaded->suggest(word);
}

std::optional<std::string> HunspellSpellChecker::correctionFor(std::string_view word, const std::string& language)
{
    Dictionary* loaded = dictionary(language);
    if (loaded == nullptr || loaded->spell(word)) {
        return std::nullopt;
    }
    std::vector<std::string> suggestions = loaded->suggest(word);
    if (suggestions.empty()) {
        return std::nullopt;
    }
    return std::move(suggestions.front());
}

}  // namespace quillora::platform
