#include "output/CurrentWordTypoGuard.h"

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "output/CaretWordHelpers.h"
#include "output/NoopWordRecognizer.h"

#include <algorithm>

namespace quillora {

namespace text = foundation::text;

namespace {

bool isWordMark(std::string_view character) { return character == "'" || character == "\u2019" || character == "-"; }

// The word without the marks at its ends.
std::string_view strippingWordMarks(std::string_view word)
{
    const std::vector<std::string_view> characters = text::characters(word);
    auto first = characters.begin();
    auto last = characters.end();
    while (first != last && isWordMark(*first)) {
        ++first;
    }
    while (last != first && isWordMark(*(last - 1))) {
        --last;
    }
    if (first == last) {
        return {};
    }
    const auto begin = static_cast<std::size_t>(first->data() - word.data());
    const auto end = static_cast<std::size_t>((last - 1)->data() + (last - 1)->size() - word.data());
    return word.substr(begin, end - begin);
}

std::set<std::string> united(std::set<std::string> first, const std::set<std::string>& second)
{
    first.insert(second.begin(), second.end());
    return first;
}

}  // namespace

std::shared_ptr<CurrentWordTypoGuard> CurrentWordTypoGuard::make(std::shared_ptr<const WordRecognizing> recognizer,
                                                                 SuggestionContextMode contextMode,
                                                                 std::string_view beforeCursorText,
                                                                 std::string_view afterCursorText,
                                                                 std::optional<std::string> language,
                                                                 std::optional<std::string> heal)
{
    const bool enabled = recognizer != nullptr && !isCodeLikeContextMode(contextMode);
    return {new CurrentWordTypoGuard(std::move(recognizer), enabled, beforeCursorText, afterCursorText,
                                     std::move(language), std::move(heal)),
            MainThreadDeleter()};
}

CurrentWordTypoGuard::CurrentWordTypoGuard(std::shared_ptr<const WordRecognizing> recognizer, bool enabled,
                                           std::string_view beforeCursorText, std::string_view afterCursorText,
                                           std::optional<std::string> language, std::optional<std::string> heal)
    : recognizer(recognizer ? std::move(recognizer) : std::make_shared<const NoopWordRecognizer>()),
      language(std::move(language)), enabled(enabled), stem(currentWord(beforeCursorText)),
      contextWords(united(wordSet(beforeCursorText), wordSet(afterCursorText))),
      heal(std::move(heal).value_or(std::string()))
{
}

void CurrentWordTypoGuard::MainThreadDeleter::operator()(CurrentWordTypoGuard* guard) const
{
    foundation::MainExecutor* executor = foundation::MainExecutor::installed();
    if (executor == nullptr || executor->isMainThread()) {
        delete guard;
        return;
    }
    // A job that never runs still destroys the guard when the executor discards it.
    executor->post([owned = std::unique_ptr<CurrentWordTypoGuard, MainThreadDeleter>(guard)] {});
}

bool CurrentWordTypoGuard::isWordCharacter(std::string_view character)
{
    return isWordMark(character) || text::isLetterCharacter(character);
}

std::string_view CurrentWordTypoGuard::leadingWordCharacters(std::string_view text)
{
    std::size_t end = 0;
    for (const std::string_view character : text::characters(text)) {
        if (!isWordCharacter(character)) {
            break;
        }
        end += character.size();
    }
    return text.substr(0, end);
}

std::string CurrentWordTypoGuard::currentWord(std::string_view text)
{
    const std::vector<std::string_view> characters = text::characters(text);
    const auto separator = std::find_if_not(characters.rbegin(), characters.rend(), isWordCharacter);
    const std::size_t begin = separator == characters.rend()
                                  ? 0
                                  : static_cast<std::size_t>(separator->data() - text.data()) + separator->size();
    return std::string(strippingWordMarks(text.substr(begin)));
}

std::set<std::string> CurrentWordTypoGuard::wordSet(std::string_view text)
{
    std::set<std::string> words;
    std::size_t wordBegin = 0;
    const auto collect = [&](std::size_t wordEnd) {
        if (const std::string_view word = strippingWordMarks(text.substr(wordBegin, wordEnd - wordBegin));
            !word.empty()) {
            words.insert(text::lowercased(word));
        }
    };
    for (const std::string_view character : text::characters(text)) {
        if (!isWordCharacter(character)) {
            const auto offset = static_cast<std::size_t>(character.data() - text.data());
            collect(offset);
            wordBegin = offset + character.size();
        }
    }
    collect(text.size());
    return words;
}

bool CurrentWordTypoGuard::isCheckableWord(std::string_view word)
{
    std::size_t letters = 0;
    for (const std::string_view character : text::characters(word)) {
        if (text::isLetterCharacter(character)) {
            ++letters;
        } else if (!isWordMark(character)) {
            return false;
        }
    }
    return letters >= 3 && text::canonicallyEqual(text::lowercased(word), word);
}

std::optional<std::string> CurrentWordTypoGuard::completedWord(std::string_view previousText,
                                                               std::string_view currentText) const
{
    const std::string previous = heal.empty() ? std::string(previousText) : strippingTypedPrefix(previousText, heal);
    const std::string current = heal.empty() ? std::string(currentText) : strippingTypedPrefix(currentText, heal);
    if (leadingWordCharacters(previous).size() != previous.size()) {
        return std::nullopt;
    }
    const std::string_view head = leadingWordCharacters(current);
    if (head.empty() || head.size() == current.size()) {
        return std::nullopt;
    }
    return stem + std::string(head);
}

}  // namespace quillora
