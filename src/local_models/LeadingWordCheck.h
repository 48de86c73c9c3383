#pragma once

#include <string>

namespace quillora {

// What the local engine's leading-word check found in a candidate text.
struct LeadingWordCheck {
    enum class Kind {
        passed,
        // The leading word has not ended yet, and an unended word is not judged.
        incomplete,
        // The spell checker has guesses for the leading word, which `word` holds.
        misspelled,
    };

    Kind kind = Kind::passed;
    std::string word{};

    static LeadingWordCheck passed() { return {}; }
    static LeadingWordCheck incomplete() { return {.kind = Kind::incomplete}; }
    static LeadingWordCheck misspelled(std::string word) { return {.kind = Kind::misspelled, .word = std::move(word)}; }

    bool operator==(const LeadingWordCheck&) const = default;
};

}  // namespace quillora
