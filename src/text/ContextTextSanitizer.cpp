#include "text/ContextTextSanitizer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "text/SecretRedaction.h"

namespace quillora {
namespace {

namespace text = foundation::text;
using foundation::Regex;

// Punctuation that recognised screen text keeps: it carries addresses, paths, handles,
// times and references.
constexpr std::u32string_view kScreenPunctuation = U"@._-/:#()[]";

// Short words that carry meaning although they have fewer than three characters.
constexpr std::array<std::string_view, 26> kCommonShortWords{
    "a",  "i",  "an", "am", "as", "at", "be", "by", "do", "go", "he", "if", "in",
    "is", "it", "me", "my", "no", "of", "on", "or", "so", "to", "up", "us", "we",
};

// Screen lines that mention one of these come first.
constexpr std::array<std::string_view, 11> kScreenPriorityKeywords{
    "open source",   "testflight", "feature list", "github", "license", "beta",
    "compatibility", "discord",    "slack",        "gmail",  "notion",
};

bool isScreenPunctuation(char32_t scalar) { return kScreenPunctuation.find(scalar) != std::u32string_view::npos; }

bool isContextTextCharacter(char32_t scalar)
{
    return text::isAlphanumeric(scalar) || text::isWhitespaceOrNewline(scalar) || scalar == U'@' || scalar == U'.';
}

bool isScreenTextCharacter(char32_t scalar) { return isContextTextCharacter(scalar) || isScreenPunctuation(scalar); }

// A terminal control sequence (colours, cursor movement): escape, bracket, parameter bytes,
// intermediate bytes and a final byte.
const Regex& escapeSequencePattern()
{
    static const Regex pattern(R"(\x{1B}\[[0-?]*[ -/]*[@-~])");
    return pattern;
}

const Regex& whitespaceRunPattern()
{
    static const Regex pattern(R"(\s+)");
    return pattern;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string result;
    for (const std::string& piece : pieces) {
        if (&piece != &pieces.front()) {
            result += separator;
        }
        result += piece;
    }
    return result;
}

// Redacts credentials, blanks escape sequences and every scalar outside the allowed set,
// collapses whitespace within each line and drops empty lines.
std::string cleanedText(std::string_view input, bool (*isAllowed)(char32_t))
{
    const std::string unescaped =
        escapeSequencePattern().replaceAll(redactingSecrets(input, kPromptCredentialPlaceholder), " ");
    std::string allowed;
    allowed.reserve(unescaped.size());
    for (const char32_t scalar : text::scalars(unescaped)) {
        // Replaced rather than removed, so that the words on both sides stay apart.
        text::appendScalar(allowed, isAllowed(scalar) ? scalar : U' ');
    }
    std::vector<std::string> lines;
    for (const std::string& line : text::splitLines(allowed)) {
        std::string collapsed = text::trim(whitespaceRunPattern().replaceAll(line, " "));
        if (!collapsed.empty()) {
            lines.push_back(std::move(collapsed));
        }
    }
    return joined(lines, "\n");
}

// The cleaned text redacted once more, then cut and trimmed. Cleaning can join a secret that
// its separators hid from the first redaction (a card number grouped by non-breaking spaces
// or commas, a token after "Bearer,"), and so can dropping the tokens between two digit runs.
std::string finishedText(const std::string& cleaned, std::optional<size_t> maximumLength)
{
    const std::string redacted = redactingSecrets(cleaned, kPromptCredentialPlaceholder);
    return text::trim(maximumLength ? text::prefix(redacted, *maximumLength) : redacted);
}

// A line of recognition noise: no letter or digit at all, or (from eight visible scalars
// on) too few letters, digits and kept punctuation among them.
bool isNoiseLine(const std::u32string& visibleScalars)
{
    const auto alphanumerics = static_cast<double>(std::ranges::count_if(visibleScalars, text::isAlphanumeric));
    if (alphanumerics == 0) {
        return true;
    }
    const auto count = static_cast<double>(visibleScalars.size());
    if (visibleScalars.size() < 8) {
        return false;
    }
    const auto punctuation = static_cast<double>(std::ranges::count_if(visibleScalars, isScreenPunctuation));
    const double keptRatio = (alphanumerics + punctuation) / count;
    if (keptRatio < 0.35) {
        return true;
    }
    if (keptRatio >= 0.5) {
        return false;
    }
    return alphanumerics / count < 0.25;
}

// A token mixing letters and digits, such as a serial number or an order code.
bool isMixedToken(std::string_view token)
{
    size_t letters = 0;
    size_t digits = 0;
    for (const char32_t scalar : text::scalars(token)) {
        letters += text::isLetter(scalar) ? 1 : 0;
        digits += text::generalCategory(scalar) == text::GeneralCategory::decimalNumber ? 1 : 0;
    }
    return letters >= 2 && digits >= 2 && static_cast<double>(digits) / static_cast<double>(letters + digits) >= 0.35;
}

// At least half of the line's tokens (and at least two tokens) are mixed.
bool isMixedTokenLine(std::string_view trimmedLine)
{
    const std::vector<std::string> tokens = text::split(trimmedLine, text::isWhitespaceCharacter, true);
    if (tokens.size() < 2) {
        return false;
    }
    const auto mixed = static_cast<size_t>(std::ranges::count_if(tokens, isMixedToken));
    return tokens.size() <= 2 * mixed;
}

bool passesScreenLineFilter(std::string_view line)
{
    const std::string trimmed = text::trim(line);
    if (trimmed.empty()) {
        return false;
    }
    std::u32string visibleScalars;
    for (const char32_t scalar : text::scalars(line)) {
        if (scalar == text::kReplacementCharacter) {
            return false;
        }
        if (!text::isWhitespaceOrNewline(scalar)) {
            visibleScalars += scalar;
        }
    }
    return !visibleScalars.empty() && !isNoiseLine(visibleScalars) && !isMixedTokenLine(trimmed);
}

// Keeps words: tokens with something besides numbers that are longer than two characters
// or are common short words.
bool keepsScreenToken(std::string_view token)
{
    const std::vector<std::string_view> characters = text::characters(token);
    const bool onlyNumbers = std::ranges::all_of(characters, [](std::string_view character) {
        return text::isNumber(text::firstScalar(character).value_or(U' '));
    });
    if (onlyNumbers) {
        return false;
    }
    return characters.size() > 2 ||
           std::ranges::find(kCommonShortWords, text::lowercased(token)) != kCommonShortWords.end();
}

// The line's kept tokens joined by blanks; empty when it keeps fewer than half of them.
std::string screenLineWords(std::string_view line)
{
    const std::vector<std::string> tokens = text::split(
        line, [](std::string_view c) { return c == " "; }, true);
    std::vector<std::string> kept;
    std::ranges::copy_if(tokens, std::back_inserter(kept), keepsScreenToken);
    if (kept.size() * 2 < tokens.size()) {
        return {};
    }
    return joined(kept, " ");
}

bool mentionsPriorityKeyword(const std::string& line)
{
    const std::string lowered = text::lowercased(line);
    return std::ranges::any_of(kScreenPriorityKeywords,
                               [&](std::string_view keyword) { return lowered.find(keyword) != std::string::npos; });
}

}  // namespace

std::string sanitizedContextText(std::string_view input, std::optional<size_t> maximumLength)
{
    return finishedText(cleanedText(input, isContextTextCharacter), maximumLength);
}

std::string sanitizedScreenText(std::string_view input, std::optional<size_t> maximumLength)
{
    std::vector<std::string> rawLines = text::splitLines(input);
    std::erase_if(rawLines, [](const std::string& line) { return !passesScreenLineFilter(line); });

    std::vector<std::string> lines;
    for (const std::string& line : text::splitLines(cleanedText(joined(rawLines, "\n"), isScreenTextCharacter))) {
        std::string words = screenLineWords(line);
        if (!words.empty()) {
            lines.push_back(std::move(words));
        }
    }
    std::stable_partition(lines.begin(), lines.end(), mentionsPriorityKeyword);
    return finishedText(joined(lines, "\n"), maximumLength);
}

}  // namespace quillora
