#include "output/SuggestionSuppressionEvaluation.h"

#include <algorithm>
#include <vector>

#include "foundation/Bytes.h"
#include "foundation/Text.h"
#include "output/CaretWordHelpers.h"
#include "output/CurrentWordTypoGuard.h"
#include "output/LocalGenerationPolicy.h"
#include "output/LocalGenerationText.h"
#include "output/LocalGenerationTextRules.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

namespace text = foundation::text;
using Reason = SuggestionSuppressionReason;

namespace {

bool hasBytePrefix(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix)
{
    return prefix.size() <= bytes.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::span<const uint8_t> bytesOf(std::string_view value)
{
    return {reinterpret_cast<const uint8_t*>(value.data()), value.size()};
}

// The prefix as text; empty when there is none or it is not valid UTF-8.
std::string decodedPrefix(std::span<const uint8_t> prefixBytes)
{
    return text::decodeUtf8(prefixBytes).value_or(std::string());
}

bool isJunkCharacter(std::string_view character)
{
    const std::u32string scalars = text::scalars(character);
    return std::none_of(scalars.begin(), scalars.end(), text::isEmojiPresentation) &&
           std::all_of(scalars.begin(), scalars.end(),
                       [](char32_t scalar) { return text::isPunctuation(scalar) || text::isSymbol(scalar); });
}

std::optional<Reason> currentWordReason(std::string_view candidate, const SuggestionRequest& request,
                                        const SynchronousWordRecognizing& recognizer,
                                        std::span<const uint8_t> prefixBytes)
{
    const std::string stem = CurrentWordTypoGuard::currentWord(request.context.precedingText);
    if (stem.empty()) {
        return std::nullopt;
    }
    const std::string prefix = decodedPrefix(prefixBytes);
    const std::string rest = prefix.empty() ? std::string(candidate) : strippingTypedPrefix(candidate, prefix);
    const std::string_view head = CurrentWordTypoGuard::leadingWordCharacters(rest);
    if (head.empty()) {
        return std::nullopt;
    }
    const std::string word = stem + std::string(head);
    if (!CurrentWordTypoGuard::isCheckableWord(word)) {
        return std::nullopt;
    }
    std::set<std::string> knownWords = CurrentWordTypoGuard::wordSet(request.context.precedingText);
    knownWords.merge(CurrentWordTypoGuard::wordSet(request.context.trailingText));
    if (knownWords.contains(text::lowercased(word))) {
        return std::nullopt;
    }
    const std::optional<std::string_view> language = request.detectedLanguageCode;
    if (head.size() < rest.size()) {
        return recognizer.isValidWord(word, language) ? std::nullopt : std::optional(Reason::currentWordLooksLikeTypo);
    }
    return recognizer.hasCompletion(word, language) ? std::nullopt
                                                    : std::optional(Reason::currentWordHasNoValidCompletion);
}

}  // namespace

std::optional<SuggestionSuppressionReason> suppressionReason(std::string_view candidate,
                                                             const SuggestionRequest& request,
                                                             const SynchronousWordRecognizing* recognizer)
{
    const FocusedInputContext& context = request.context;
    const CompletionCompatibilityPolicy policy = CompletionCompatibilityPolicy::resolve(context);
    if (context.isSecure || policy == CompletionCompatibilityPolicy::blocked()) {
        return Reason::secureFieldExcluded;
    }
    if (!policy.isCompletionEnabled) {
        return Reason::completionsDisabled;
    }
    if (!policy.allowsMidlineCompletion && !text::trim(context.trailingText).empty()) {
        return Reason::midLineCompletionDisabled;
    }
    if (!policy.allowsTabAcceptance) {
        return Reason::tabAcceptanceDisabled;
    }
    const std::u32string scalars = text::scalars(candidate);
    if (std::find(scalars.begin(), scalars.end(), text::kReplacementCharacter) != scalars.end()) {
        return Reason::unsafeInlineScalar;
    }
    if (containsJunkCharacterRun(candidate, context.precedingText)) {
        return Reason::junkCharacterRun;
    }
    const std::optional<std::string> requiredPrefix = localGenerationPolicy(request).requiredPrefix;
    const foundation::Bytes prefixBytes = foundation::utf8Bytes(requiredPrefix.value_or(std::string()));
    if (!satisfiesRequiredPrefix(candidate, prefixBytes, request)) {
        return Reason::requiredPrefixNotSatisfied;
    }
    if (echoesTextAfterCaret(strippingRequiredPrefix(candidate, prefixBytes), context.precedingText,
                             context.trailingText, 3, 8)) {
        return Reason::duplicatesAfterCursor;
    }
    if (continuesWithCapitalizedWord(candidate, context.precedingText, prefixBytes)) {
        return Reason::currentWordHasNoValidCompletion;
    }
    if (recognizer == nullptr || isCodeLikeContextMode(request.contextMode)) {
        return std::nullopt;
    }
    return currentWordReason(candidate, request, *recognizer, prefixBytes);
}

bool containsJunkCharacterRun(std::string_view candidate, std::string_view precedingText)
{
    const std::vector<std::string_view> characters = text::characters(candidate);
    const std::vector<std::string_view> before = text::characters(precedingText);
    for (size_t start = 0; start < characters.size();) {
        size_t end = start + 1;
        while (end < characters.size() && characters[end] == characters[start]) {
            ++end;
        }
        if (end - start >= 4 && isJunkCharacter(characters[start])) {
            const bool excused = start == 0 && !before.empty() && before.back() == characters[start];
            if (!excused) {
                return true;
            }
        }
        start = end;
    }
    return false;
}

bool satisfiesRequiredPrefix(std::string_view candidate, std::span<const uint8_t> prefixBytes,
                             const SuggestionRequest& request)
{
    if (prefixBytes.empty()) {
        return true;
    }
    const std::span<const uint8_t> candidateBytes = bytesOf(candidate);
    if (hasBytePrefix(candidateBytes, prefixBytes) || hasBytePrefix(prefixBytes, candidateBytes)) {
        return true;
    }
    if (!caretWordSplit(request.context, request.contextMode, request.suffixText)) {
        return false;
    }
    const std::string prefix = decodedPrefix(prefixBytes);
    if (text::hasPrefix(candidate, prefix)) {
        return false;
    }
    const std::string continued = prefix + std::string(candidate);
    return hasBytePrefix(bytesOf(continued), prefixBytes) || hasBytePrefix(prefixBytes, bytesOf(continued));
}

std::string strippingRequiredPrefix(std::string_view candidate, std::span<const uint8_t> prefixBytes)
{
    const std::string prefix = decodedPrefix(prefixBytes);
    return prefix.empty() ? std::string(candidate) : strippingTypedPrefix(candidate, prefix);
}

FocusedInputContext optimisticFocusContext(const FocusedInputContext& current, std::string_view precedingText,
                                           std::optional<foundation::Rect> caretRect)
{
    FocusedInputContext predicted = current;
    predicted.precedingText = std::string(precedingText);
    predicted.selection = {.location = static_cast<int64_t>(text::utf16Length(precedingText)), .length = 0};
    predicted.caretRect = caretRect.value_or(current.caretRect);
    predicted.axFontPointSize.reset();
    return predicted;
}

bool isBundleIdentifierDisabled(std::string_view bundleIdentifier, const std::set<std::string>& disabled,
                                const std::set<std::string>& enabled)
{
    const std::string identifier(bundleIdentifier);
    if (disabled.contains(identifier)) {
        return true;
    }
    if (enabled.contains(identifier)) {
        return false;
    }
    return std::any_of(disabled.begin(), disabled.end(), [&](const std::string& entry) {
        return entry.ends_with(".*") && identifier.starts_with(std::string_view(entry).substr(0, entry.size() - 1));
    });
}

}  // namespace quillora
