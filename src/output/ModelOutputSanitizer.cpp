#include "output/ModelOutputSanitizer.h"

#include <algorithm>
#include <array>

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "output/CaretContextRepairs.h"
#include "prompting/TrailingTextOverlap.h"

namespace quillora {

namespace text = foundation::text;
using foundation::Regex;

namespace {

constexpr std::array<std::string_view, 9> kTurnMarkers{
    "<|im_start|>",        "<start_of_turn>",   "<|user|>", "<|assistant|>", "<|system|>",
    "<|start_header_id|>", "<|end_header_id|>", "[INST]",   "[/INST]",
};
constexpr std::array<std::string_view, 6> kEndOfTurnTokens{
    "<|im_end|>", "<|endoftext|>", "<|end_of_text|>", "<|end|>", "<end_of_turn>", "<|eot_id|>",
};
constexpr std::array<std::string_view, 15> kSpecialTokens{
    "<|im_end|>",      "<|im_start|>",    "<|assistant|>",
    "<|user|>",        "<|system|>",      "<|endoftext|>",
    "<|end_of_text|>", "<|eot_id|>",      "<|begin_of_text|>",
    "<end_of_turn>",   "\u2039eos\u203A", "<eos>",
    "</eos>",          "[EOS]",           "(eos)",
};
constexpr std::array<std::string_view, 4> kEdgeTokens{"</s>", "<s>", "[/INST]", "[INST]"};
constexpr std::array<std::string_view, 5> kReasoningTags{"think", "thinking", "analysis", "reasoning", "thought"};
constexpr std::array<std::pair<char32_t, char32_t>, 5> kQuotePairs{{
    {U'"', U'"'},
    {U'\'', U'\''},
    {U'\u201C', U'\u201D'},
    {U'\u2018', U'\u2019'},
    {U'`', U'`'},
}};

const Regex& answerLabelPattern()
{
    static const Regex pattern(
        "(?i)^\\s*(?:assistant|answer|final answer|final|completion|continuation|suggestion|output|result|response|"
        "insert|inserted text|next text|text)\\s*[:\\-\u2013\u2014]\\s*");
    return pattern;
}

const Regex& promptLabelPattern()
{
    static const Regex pattern(
        "(?i)^\\s*(?:text before(?: the)? caret|text after(?: the)? caret|final instruction|instructions|prompt|task|"
        "screen context|screen content|user profile context|local personalization context|application profile "
        "context)\\s*:\\s*");
    return pattern;
}

bool isControlOrNewline(char32_t scalar) { return text::isControlOrFormat(scalar) || text::isLineBreak(scalar); }

std::string removingAll(std::string_view value, std::string_view token)
{
    std::string result;
    size_t start = 0;
    for (size_t found = value.find(token); found != std::string_view::npos; found = value.find(token, start)) {
        result += value.substr(start, found - start);
        start = found + token.size();
    }
    result += value.substr(start);
    return result;
}

std::vector<std::string> linesOf(std::string_view value) { return text::split(value, text::isNewlineCharacter, false); }

std::string joined(const std::vector<std::string>& lines, size_t from)
{
    std::string result;
    for (size_t index = from; index < lines.size(); ++index) {
        result += (index > from ? "\n" : "") + lines[index];
    }
    return result;
}

// Applies the patterns' first matches in order, up to `limit` times, until a round changes nothing.
std::string removingFirstMatches(std::string value, const std::vector<Regex>& patterns, int limit)
{
    for (int round = 0; round < limit; ++round) {
        std::string next = value;
        for (const Regex& pattern : patterns) {
            next = pattern.removeFirstMatch(next);
        }
        if (next == value) {
            break;
        }
        value = std::move(next);
    }
    return value;
}

std::string removingLeadingEndOfTurnTokens(std::string value)
{
    bool removed = true;
    while (removed) {
        removed = false;
        const std::string trimmed = text::trim(value);
        for (const std::string_view token : kEndOfTurnTokens) {
            if (!trimmed.starts_with(token)) {
                continue;
            }
            const size_t found = value.find(token);
            if (found != std::string::npos && text::trim(std::string_view(value).substr(0, found)).empty()) {
                value.erase(0, found + token.size());
                removed = true;
                break;
            }
        }
    }
    return value;
}

std::string cuttingAtEndOfTurn(std::string value)
{
    size_t earliest = std::string::npos;
    for (const std::string_view token : kEndOfTurnTokens) {
        earliest = std::min(earliest, value.find(token));
    }
    return earliest == std::string::npos ? value : value.substr(0, earliest);
}

std::string removingSpecialTokens(std::string value)
{
    for (const std::string_view token : kSpecialTokens) {
        value = removingAll(value, token);
    }
    bool removed = true;
    while (removed) {
        removed = false;
        for (const std::string_view token : kEdgeTokens) {
            if (value.starts_with(token)) {
                value.erase(0, token.size());
                removed = true;
            }
            if (value.ends_with(token)) {
                value.erase(value.size() - token.size());
                removed = true;
            }
        }
    }
    return value;
}

std::string removingTagBlocks(std::string value)
{
    static const std::vector<std::pair<Regex, Regex>> patterns = [] {
        std::vector<std::pair<Regex, Regex>> built;
        for (const std::string_view tag : kReasoningTags) {
            const std::string name(tag);
            built.emplace_back(Regex("(?i)<" + name + ">[\\s\\S]*?</" + name + ">"),
                               Regex("(?i)<" + name + ">[\\s\\S]*"));
        }
        return built;
    }();
    for (const auto& [closed, open] : patterns) {
        value = open.replaceAll(closed.replaceAll(value, ""), "");
    }
    return value;
}

std::string removingLeadingDecorations(std::string value)
{
    static const std::vector<Regex> patterns{
        answerLabelPattern(),
        Regex("(?i)^\\s*(?:sure,?\\s*)?(?:here(?:'s| is)\\s+(?:the\\s+)?(?:continuation|completion|suggestion|text|"
              "fragment)\\s*[:\\-\u2013\u2014]?\\s*)"),
        Regex("^\\s*```[A-Za-z0-9_-]*\\s*"),
        Regex("^\\s*(?:[-*\u2022]\\s+|\\d+[.)]\\s+|>+\\s+)"),
    };
    return removingFirstMatches(std::move(value), patterns, 4);
}

std::string removingAssistantPreambles(std::string value)
{
    static const std::vector<Regex> patterns{
        Regex("(?i)^\\s*(?:as an ai(?: language model)?|i(?:'m| am) (?:an? )?(?:ai|assistant|language "
              "model))[^.?!]*[.?!]\\s*"),
        Regex("(?i)^\\s*(?:sure|of course|certainly|absolutely|no "
              "problem|okay|ok)[,.!]*\\s+(?=(?:here|i|we|you|the|this)\\b)"),
        Regex("(?i)^\\s*(?:i can(?: definitely)? help(?: you)?(?: with that| write| draft| create)?)[.!,]?\\s*"),
        Regex("(?i)^\\s*(?:here(?:'s| "
              "is)\\s+(?:a\\s+|the\\s+)?(?:draft|version|reply|message|answer)[.:\\-\u2013\u2014]?\\s*)"),
    };
    return removingFirstMatches(std::move(value), patterns, 4);
}

std::string removingReasoningBlock(std::string value)
{
    static const Regex label("(?i)^\\s*(?:analysis|reasoning|rationale|thought|thinking|scratchpad|chain of "
                             "thought)\\s*[:\\-\u2013\u2014]\\s*");
    const std::vector<std::string> lines = linesOf(value);
    const auto isBlankLine = [](const std::string& line) { return text::trim(line).empty(); };
    const auto first = std::find_if_not(lines.begin(), lines.end(), isBlankLine);
    if (first == lines.end() || !label.hasMatch(*first)) {
        return value;
    }
    const auto blank = std::find_if(first + 1, lines.end(), isBlankLine);
    if (blank == lines.end()) {
        return {};
    }
    return text::trim(joined(lines, static_cast<size_t>(blank - lines.begin()) + 1), isControlOrNewline);
}

// The answer that follows an answer label such as "Completion:", up to the next prompt label.
std::optional<std::string> answerAfterLabel(std::string_view value)
{
    const std::vector<std::string> lines = linesOf(value);
    for (size_t labelLine = 0; labelLine < lines.size(); ++labelLine) {
        const auto match = answerLabelPattern().firstMatch(lines[labelLine]);
        if (!match) {
            continue;
        }
        std::vector<std::string> parts;
        if (std::string rest = text::trim(lines[labelLine].substr(match->range().end), text::isBlank); !rest.empty()) {
            parts.push_back(std::move(rest));
        }
        for (size_t index = labelLine + 1; index < lines.size(); ++index) {
            if (promptLabelPattern().hasMatch(lines[index])) {
                break;
            }
            if (parts.empty() && text::trim(lines[index]).empty()) {
                continue;
            }
            parts.push_back(lines[index]);
        }
        std::string answer = text::trim(text::trim(joined(parts, 0), isControlOrNewline));
        if (!answer.empty()) {
            return answer;
        }
    }
    return std::nullopt;
}

std::string removingTypedPrefix(std::string value, std::string_view prefixText)
{
    if (!prefixText.empty() && value.starts_with(prefixText)) {
        return text::trim(std::string_view(value).substr(prefixText.size()), isControlOrNewline);
    }
    return value;
}

std::string removingEchoedLabels(std::string value, const SuggestionRequest& request)
{
    if (auto answer = answerAfterLabel(value)) {
        value = std::move(*answer);
    }
    for (int round = 0; round < 6; ++round) {
        std::string next = promptLabelPattern().removeFirstMatch(value);
        if (next != value) {
            next = text::trim(next, isControlOrNewline);
        }
        next = removingReasoningBlock(
            removingLeadingDecorations(removingTypedPrefix(std::move(next), request.prefixText)));
        if (next == value) {
            break;
        }
        value = std::move(next);
    }
    return value;
}

// Decorations, preambles, code fences and emphasis markers; sets `removedPreamble` when the
// preamble pass changed the text.
std::string removingDecorationsAndPreambles(std::string value, bool& removedPreamble)
{
    value = removingLeadingDecorations(std::move(value));
    std::string withoutPreamble = removingAssistantPreambles(value);
    removedPreamble = removedPreamble || withoutPreamble != value;
    value = removingAll(withoutPreamble, "```");
    const std::string trimmed = text::trim(value);
    for (const std::string_view marker : {std::string_view("**"), std::string_view("__")}) {
        // "**" and "***" have no room for two markers and stay as they are.
        if (trimmed.size() >= 2 * marker.size() && trimmed.starts_with(marker) && trimmed.ends_with(marker)) {
            return trimmed.substr(marker.size(), trimmed.size() - 2 * marker.size());
        }
    }
    return value;
}

std::string firstNonEmptyLine(std::string_view value)
{
    for (const std::string& line : text::split(
             value, [](std::string_view c) { return c == "\n"; }, false)) {
        if (!text::trim(line).empty()) {
            return line;
        }
    }
    return {};
}

bool looksLikeCode(std::string_view line)
{
    static const Regex keyword(
        "(?i)\\b(?:let|var|const|func|function|class|struct|enum|return|throw|case|if|guard|switch)\\b");
    static constexpr std::array<std::string_view, 7> marks{"=>", "->", "=", "(", "[", "{", ";"};
    return keyword.hasMatch(line) || std::any_of(marks.begin(), marks.end(), [line](std::string_view mark) {
               return line.find(mark) != std::string_view::npos;
           });
}

bool prefixEndsInCodeContinuation(const SuggestionRequest& request)
{
    static const Regex statement("(?i)\\b(?:return|throw|case)\\s*$");
    const std::string_view prefix = request.prefixText;
    const size_t lineBreak = prefix.rfind('\n');
    const std::string_view lastLine = lineBreak == std::string_view::npos ? prefix : prefix.substr(lineBreak + 1);
    const std::string trimmed = text::trim(lastLine, text::isBlank);
    if (trimmed.empty()) {
        return false;
    }
    if (statement.hasMatch(trimmed)) {
        return true;
    }
    static constexpr std::string_view openers = "=:([{,";
    return openers.find(trimmed.back()) != std::string_view::npos && looksLikeCode(lastLine);
}

bool isWrappedInQuotes(std::string_view value)
{
    const std::vector<std::string_view> characters = text::characters(value);
    if (characters.size() < 2) {
        return false;
    }
    return std::any_of(kQuotePairs.begin(), kQuotePairs.end(), [&](const auto& pair) {
        return characters.front() == text::fromScalars(std::u32string(1, pair.first)) &&
               characters.back() == text::fromScalars(std::u32string(1, pair.second));
    });
}

std::string removingWrappingQuotes(std::string value)
{
    std::string trimmed = text::trim(value, text::isBlank);
    if (!isWrappedInQuotes(trimmed)) {
        return value;
    }
    for (int layer = 0; layer < 3 && isWrappedInQuotes(trimmed); ++layer) {
        trimmed = text::dropLast(text::dropFirst(trimmed, 1), 1);
    }
    return trimmed;
}

}  // namespace

SanitizedCompletion sanitizedCompletion(std::string_view rawText, const SuggestionRequest& request,
                                        const std::vector<std::string>& echoTexts)
{
    static const Regex roleHeader("<\\|start_header_id\\|>.*?<\\|end_header_id\\|>");
    const std::string& precedingText = request.context.precedingText;
    const std::string& trailingText = request.context.trailingText;

    std::string value = roleHeader.replaceAll(removingAll(rawText, "\r"), "");
    for (const std::string_view marker : kTurnMarkers) {
        value = removingAll(value, marker);
    }
    value =
        removingTagBlocks(removingSpecialTokens(cuttingAtEndOfTurn(removingLeadingEndOfTurnTokens(std::move(value)))));

    std::vector<std::string_view> echoes{request.prompt};
    echoes.insert(echoes.end(), echoTexts.begin(), echoTexts.end());
    for (const std::string_view echo : echoes) {
        if (!echo.empty() && value.starts_with(echo)) {
            value = text::trim(std::string_view(value).substr(echo.size()), isControlOrNewline);
        }
    }
    value = removingLeadingDecorations(removingReasoningBlock(removingEchoedLabels(std::move(value), request)));
    if (!request.prefixText.empty() && value.starts_with(request.prefixText)) {
        value.erase(0, request.prefixText.size());
    }
    value = text::trim(text::trim(value, isControlOrNewline), text::isLineBreak);

    bool removedPreamble = false;
    value = removingDecorationsAndPreambles(std::move(value), removedPreamble);
    if (!request.allowsMultilineSuggestion) {
        value = firstNonEmptyLine(value);
    }
    value = removingDecorationsAndPreambles(std::move(value), removedPreamble);
    if (!prefixEndsInCodeContinuation(request)) {
        value = removingWrappingQuotes(std::move(value));
    }

    if (auto infix = wordInfixAcrossCaret(value, precedingText, trailingText)) {
        value = std::move(*infix);
    }
    value = trimmingTrailingTextOverlap(removingTrailingTextRepeat(value, trailingText), trailingText);
    if (value.empty()) {
        return {.reason = SuggestionSuppressionReason::emptyAfterNormalization};
    }
    value = removingDoubledPunctuation(collapsingDuplicatedWords(removingPrecedingTextRepeat(value, precedingText)),
                                       precedingText);
    if (removedPreamble) {
        value = restoringWordSpace(value, precedingText);
    }
    value = trimmingTrailingSpaceBeforeSpace(
        trimmingLeadingSpaceAfterSpace(cappingWordCount(value, request), precedingText), trailingText);

    if (auto reason = finalSuppressionReason(value, request)) {
        return {.reason = reason};
    }
    return {.text = std::move(value)};
}

bool startsWithAssistantPreamble(std::string_view value)
{
    static const std::array<Regex, 4> patterns{
        Regex("(?i)^\\s*(?:as an ai(?: language model)?|i(?:'m| am) (?:an? )?(?:ai|assistant|language model))\\b"),
        Regex("(?i)^\\s*(?:sure|of course|certainly|absolutely|no problem)[,.!]*\\s+(?:here|i|we|you)\\b"),
        Regex("(?i)^\\s*(?:here(?:'s| is)\\s+(?:a\\s+|the\\s+)?(?:draft|version|reply|message|answer))\\b"),
        Regex("(?i)^\\s*(?:i can(?: definitely)? help(?: you)?(?: with that| write| draft| create)?)\\b"),
    };
    const std::string trimmed = text::trim(value);
    return !trimmed.empty() && std::any_of(patterns.begin(), patterns.end(),
                                           [&](const Regex& pattern) { return pattern.hasMatch(trimmed); });
}

}  // namespace quillora
