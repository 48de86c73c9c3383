#pragma once

#include "core/SuggestionContextMode.h"
#include "core/WordRecognizing.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillora {

// The per-generation guard with which decoding and the suppression check decide whether a
// suggestion completes the word at the caret into a misspelling.
//
// A word here is a run of word characters: letters, "'", "’" and "-".
//
// Created for one generation and used only by the code that created it. Its teardown always
// runs on the main thread: when the last reference is dropped on another thread, the
// destruction is posted to the main executor (the recognizer it holds may belong there).
class CurrentWordTypoGuard {
public:
    // `recognizer` may be null: the guard is then disabled and holds a NoopWordRecognizer.
    // The guard is also disabled in the code-like modes (codeEditor, codeEditorSidebarChat,
    // codeCommentDocstring, terminalAIPrompt). `language` is the code of the text being
    // completed; `heal` the text the generation regenerates at its start (none: empty).
    static std::shared_ptr<CurrentWordTypoGuard> make(std::shared_ptr<const WordRecognizing> recognizer,
                                                      SuggestionContextMode contextMode,
                                                      std::string_view beforeCursorText,
                                                      std::string_view afterCursorText,
                                                      std::optional<std::string> language,
                                                      std::optional<std::string> heal);

    CurrentWordTypoGuard(const CurrentWordTypoGuard&) = delete;
    CurrentWordTypoGuard& operator=(const CurrentWordTypoGuard&) = delete;

    // Letters (by the Alphabetic property of the character's first scalar), "'", "’" and "-".
    static bool isWordCharacter(std::string_view character);
    // The run of word characters the text begins with (possibly empty).
    static std::string_view leadingWordCharacters(std::string_view text);

    // The word the text ends with, without leading or trailing "'", "’" and "-"; empty when
    // the text ends in a blank, a digit or punctuation.
    static std::string currentWord(std::string_view text);
    // Every word of the text, lower-cased, without leading or trailing "'", "’" and "-".
    static std::set<std::string> wordSet(std::string_view text);
    // Whether a word is subject to the typo test: only letters, "'", "’" and "-", at least
    // 3 letters, and no capital letter.
    static bool isCheckableWord(std::string_view word);

    // The word at the caret as this piece of generated text completes it: `stem` followed by
    // the word characters the current text begins with, when the previous text was still
    // inside the word and the current text ends it; none otherwise. With a heal text, both
    // texts lose that leading heal text first.
    std::optional<std::string> completedWord(std::string_view previousText, std::string_view currentText) const;

    const std::shared_ptr<const WordRecognizing> recognizer;
    const std::optional<std::string> language;
    // Whether the typo test applies at all.
    const bool enabled;
    // The word at the caret as typed.
    const std::string stem;
    // Every word before and after the caret, lower-cased.
    const std::set<std::string> contextWords;
    const std::string heal;
    // Verdicts the typo test may keep between its calls; nothing here reads it.
    std::unordered_map<std::string, bool> cache;

private:
    CurrentWordTypoGuard(std::shared_ptr<const WordRecognizing> recognizer, bool enabled,
                         std::string_view beforeCursorText, std::string_view afterCursorText,
                         std::optional<std::string> language, std::optional<std::string> heal);
    ~CurrentWordTypoGuard() = default;

    struct MainThreadDeleter {
        void operator()(CurrentWordTypoGuard* guard) const;
    };
};

}  // namespace quillora
