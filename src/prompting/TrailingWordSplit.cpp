#include "prompting/TrailingWordSplit.h"

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// The Unicode property of a character, judged by its first scalar.
bool firstScalarIs(std::string_view character, bool (*property)(char32_t))
{
    const auto scalar = text::firstScalar(character);
    return scalar && property(*scalar);
}

}  // namespace

std::optional<TrailingWordSplit> splitTrailingWord(const FocusedInputContext& context)
{
    const std::string& before = context.precedingText;
    if (!context.trailingText.empty() || before.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string_view> characters = text::characters(before);
    const std::string_view last = characters.back();
    if (!firstScalarIs(last, text::isLetter) && !firstScalarIs(last, text::isNumber)) {
        return std::nullopt;
    }
    for (auto character = characters.rbegin(); character != characters.rend(); ++character) {
        if (!text::isWhitespaceCharacter(*character)) {
            continue;
        }
        const auto whitespaceStart = static_cast<std::size_t>(character->data() - before.data());
        std::string head = before.substr(0, whitespaceStart);
        if (text::trim(head).empty()) {
            return std::nullopt;
        }
        return TrailingWordSplit{
            .head = std::move(head),
            .tail = before.substr(whitespaceStart),
            .word = before.substr(whitespaceStart + character->size()),
        };
    }
    return std::nullopt;
}

bool containsNumericCharacter(std::string_view value)
{
    for (const std::string_view character : text::characters(value)) {
        if (firstScalarIs(character, text::isNumber)) {
            return true;
        }
    }
    return false;
}

}  // namespace quillora
