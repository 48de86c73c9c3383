// The text around a field's caret and the test of fields whose content must never be completed.

#include "focus/AccessibilityElementAccess.h"
#include "focus/FocusSnapshotResolver.h"
#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"

#include <algorithm>
#include <array>
#include <set>

namespace quillora {

namespace text = foundation::text;
using platform::AccessibilityElement;

namespace {

// Tested on the lower-cased label.
constexpr std::array<std::string_view, 13> kSensitiveLabelPhrases = {
    "secure",      "password",     "passcode",     "api key",    "api-key",       "apikey",       "secret key",
    "private key", "access token", "bearer token", "auth token", "recovery code", "private token"};

// Tested on the label's tokens joined with single spaces.
constexpr std::array<std::string_view, 24> kPaymentCardPhrases = {"credit card",
                                                                  "debit card",
                                                                  "card number",
                                                                  "payment card",
                                                                  "payment method",
                                                                  "payment details",
                                                                  "payment information",
                                                                  "card verification code",
                                                                  "card verification value",
                                                                  "card verification number",
                                                                  "card validation code",
                                                                  "card identification number",
                                                                  "card holder",
                                                                  "cardholder",
                                                                  "name on card",
                                                                  "cc number",
                                                                  "cc name",
                                                                  "cc expiry",
                                                                  "cc expiration",
                                                                  "security code",
                                                                  "verification value",
                                                                  "expiration date",
                                                                  "expiry date",
                                                                  "exp date"};
constexpr std::array<std::string_view, 7> kOneTimeCodePhrases = {
    "verification code", "authentication code", "one time code", "two factor code", "multi factor code", "mfa code",
    "2fa code"};

// Tested on the tokens joined without separator.
constexpr std::array<std::string_view, 22> kCompactPaymentCardPhrases = {"creditcard",
                                                                         "debitcard",
                                                                         "cardnumber",
                                                                         "paymentcard",
                                                                         "paymentmethod",
                                                                         "paymentdetails",
                                                                         "paymentinformation",
                                                                         "cardverificationcode",
                                                                         "cardverificationvalue",
                                                                         "cardverificationnumber",
                                                                         "cardvalidationcode",
                                                                         "cardidentificationnumber",
                                                                         "cardholder",
                                                                         "nameoncard",
                                                                         "ccnumber",
                                                                         "ccexpiry",
                                                                         "ccexpiration",
                                                                         "securitycode",
                                                                         "verificationvalue",
                                                                         "expirationdate",
                                                                         "expirydate",
                                                                         "expdate"};
constexpr std::array<std::string_view, 7> kCompactOneTimeCodePhrases = {
    "verificationcode", "authenticationcode", "onetimecode", "twofactorcode", "multifactorcode", "mfacode", "2facode"};

using WordSet = std::set<std::string, std::less<>>;

const WordSet& cardSecurityCodeWords()
{
    static const WordSet words = {"cid", "csc", "cvc", "cvc2", "cvn", "cvv", "cvv2"};
    return words;
}

const WordSet& oneTimeCodeWords()
{
    static const WordSet words = {"otp", "totp"};
    return words;
}

constexpr std::array<std::string_view, 7> kCardSecurityCodeContextWords = {
    "card", "cc", "code", "enter", "payment", "security", "verification"};
constexpr std::array<std::string_view, 8> kOneTimeCodeContextWords = {
    "authentication", "code", "enter", "factor", "login", "sign", "time", "verification"};
constexpr std::array<std::string_view, 8> kCardDetailWords = {"number", "num", "expiry", "expiration",
                                                              "expire", "exp", "holder", "security"};

template <std::size_t N>
bool containsAny(std::string_view value, const std::array<std::string_view, N>& phrases)
{
    return std::ranges::any_of(phrases, [value](std::string_view phrase) { return value.find(phrase) != value.npos; });
}

template <std::size_t N>
bool anyTokenIn(std::span<const std::string> tokens, const std::array<std::string_view, N>& words)
{
    return std::ranges::any_of(tokens, [&words](const std::string& token) {
        return std::ranges::find(words, std::string_view(token)) != words.end();
    });
}

std::string joined(std::span<const std::string> pieces, std::string_view separator)
{
    std::string result;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        result += index ? separator : std::string_view();
        result += pieces[index];
    }
    return result;
}

// A word of the set among the tokens, with either no other token or one of its context words.
template <std::size_t N>
bool keywordInContext(std::span<const std::string> tokens, const WordSet& words,
                      const std::array<std::string_view, N>& contextWords)
{
    const bool hasWord =
        std::ranges::any_of(tokens, [&words](const std::string& token) { return words.contains(token); });
    return hasWord && (tokens.size() == 1 || anyTokenIn(tokens, contextWords));
}

// The UTF-16 range [from, to) of a text; an end inside a surrogate pair leaves that pair out,
// so the piece never holds more units than asked.
std::string utf16Slice(std::string_view value, std::int64_t from, std::int64_t to)
{
    const std::size_t length = text::utf16Length(value);
    const auto clamp = [length](std::int64_t offset) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(length)));
    };
    std::size_t begin = text::byteOffsetFromUtf16(value, clamp(from)).value_or(value.size());
    if (text::utf16OffsetFromByte(value, begin).value_or(length) < clamp(from)) {
        begin = text::scalarAt(value, begin).value().next;
    }
    const std::size_t end = text::byteOffsetFromUtf16(value, clamp(to)).value_or(value.size());
    return end > begin ? std::string(value.substr(begin, end - begin)) : std::string();
}

std::optional<std::int64_t> numberAttribute(platform::Accessibility& accessibility, std::string_view attribute,
                                            const AccessibilityElement& element)
{
    const auto value = accessibility.attributeValue(element, attribute);
    const auto* number = value ? value->as<platform::AccessibilityNumber>() : nullptr;
    if (!number || std::holds_alternative<bool>(number->value)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number->doubleValue());
}

}  // namespace

// --- The text around the caret --------------------------------------------------------------

std::optional<AXFocusedTextContent> FocusSnapshotResolver::focusedTextContent(
    platform::Accessibility& accessibility, const AccessibilityElement& element,
    const std::optional<platform::AccessibilityRange>& selection, const AttributeNameSet& attributeNames,
    const AttributeNameSet& parameterizedAttributeNames)
{
    if (selection && parameterizedAttributeNames.contains("AXStringForRange")) {
        std::optional<std::int64_t> textLength;
        if (attributeNames.contains("AXNumberOfCharacters")) {
            textLength = numberAttribute(accessibility, "AXNumberOfCharacters", element);
        }
        if (auto content = textContentFromStringForRange(accessibility, element, selection->location, selection->length,
                                                         textLength)) {
            return content;
        }
    }
    if (!attributeNames.contains("AXValue")) {
        return std::nullopt;
    }
    auto value = axStringAttribute(accessibility, "AXValue", element);
    if (!value) {
        return std::nullopt;
    }
    const auto length = static_cast<std::int64_t>(text::utf16Length(*value));
    AXFocusedTextContent content;
    if (!selection) {
        content.precedingText = *value;
    } else {
        const std::int64_t start = selection->location < 0 ? 0 : std::min(selection->location, length);
        const std::int64_t end = std::min(length, start + std::max<std::int64_t>(selection->length, 0));
        content.precedingText = utf16Slice(*value, std::max<std::int64_t>(0, start - precedingTextLimit), start);
        content.trailingText = utf16Slice(*value, end, end + std::min(length - end, trailingTextLimit));
    }
    content.fullTextUTF16Length = length;
    content.geometryTextValue = std::move(value);
    return content;
}

std::optional<AXFocusedTextContent> FocusSnapshotResolver::textContentFromStringForRange(
    platform::Accessibility& accessibility, const AccessibilityElement& element, std::int64_t location,
    std::int64_t length, std::optional<std::int64_t> textLength)
{
    const std::int64_t start = std::max<std::int64_t>(location, 0);
    const std::int64_t end = start + std::max<std::int64_t>(length, 0);
    const std::int64_t windowStart = location > precedingTextLimit - 1 ? start - precedingTextLimit : 0;
    auto preceding =
        axParameterizedString(accessibility, "AXStringForRange", windowStart, start - windowStart, element);
    if (!preceding) {
        return std::nullopt;
    }
    std::int64_t trailingLength = trailingTextLimit;
    if (textLength) {
        trailingLength = std::clamp<std::int64_t>(*textLength - end, 0, trailingTextLimit);
    }
    return AXFocusedTextContent{std::move(*preceding),
                                stringForRangeWithFallback(accessibility, element, end, trailingLength), std::nullopt,
                                std::nullopt};
}

std::string FocusSnapshotResolver::stringForRangeWithFallback(platform::Accessibility& accessibility,
                                                              const AccessibilityElement& element,
                                                              std::int64_t location, std::int64_t length)
{
    if (length < 1) {
        return {};
    }
    if (auto whole = axParameterizedString(accessibility, "AXStringForRange", location, length, element)) {
        return std::move(*whole);
    }
    if (location < 0) {
        return {};
    }
    for (const std::int64_t shorter : {2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}) {
        if (shorter >= length) {
            continue;
        }
        if (auto part = axParameterizedString(accessibility, "AXStringForRange", location, shorter, element)) {
            return std::move(*part);
        }
    }
    return {};
}

// --- Fields that must never be completed ----------------------------------------------------

std::array<std::string, 7> FocusSnapshotResolver::descriptorTexts(platform::Accessibility& accessibility,
                                                                  const AccessibilityElement& element,
                                                                  const std::optional<std::string>& role,
                                                                  const std::optional<std::string>& subrole)
{
    const auto read = [&](std::string_view attribute) {
        return axStringAttribute(accessibility, attribute, element).value_or(std::string());
    };
    return {role ? *role : read("AXRole"),
            subrole ? *subrole : read("AXSubrole"),
            read("AXDescription"),
            read("AXTitle"),
            read("AXHelp"),
            read("AXIdentifier"),
            read("AXPlaceholderValue")};
}

std::vector<std::string> FocusSnapshotResolver::ancestorDescriptorTexts(platform::Accessibility& accessibility,
                                                                        const AccessibilityElement& element)
{
    std::vector<std::string> texts;
    std::optional<AccessibilityElement> ancestor = axParent(accessibility, element);
    for (int level = 0; level < 2 && ancestor; ++level) {
        for (std::string& descriptor : descriptorTexts(accessibility, *ancestor, std::nullopt, std::nullopt)) {
            texts.push_back(std::move(descriptor));
        }
        if (level == 0) {
            ancestor = axParent(accessibility, *ancestor);
        }
    }
    return texts;
}

bool FocusSnapshotResolver::anyLooksSensitive(std::span<const std::string> texts,
                                              std::span<const std::string> moreTexts)
{
    const auto sensitive = [](const std::string& label) { return looksSensitive(label); };
    return std::ranges::any_of(texts, sensitive) || std::ranges::any_of(moreTexts, sensitive);
}

bool FocusSnapshotResolver::looksSensitive(std::string_view label)
{
    const std::string lowered = text::lowercased(label);
    if (containsAny(lowered, kSensitiveLabelPhrases)) {
        return true;
    }
    const std::vector<std::string> tokens = keywordTokens(lowered);
    if (tokens.empty()) {
        return false;
    }
    const std::string spaced = joined(tokens, " ");
    if (containsAny(spaced, kPaymentCardPhrases) || containsAny(spaced, kOneTimeCodePhrases)) {
        return true;
    }
    const std::string compact = joined(tokens, "");
    if (containsAny(compact, kCompactPaymentCardPhrases) || containsAny(compact, kCompactOneTimeCodePhrases)) {
        return true;
    }
    return isCardholderNameField(tokens, compact) || isCardSecurityCodeField(tokens) || isOneTimeCodeField(tokens) ||
           isCardDetailField(tokens);
}

std::vector<std::string> keywordTokens(std::string_view value)
{
    std::vector<std::string> tokens;
    std::string current;
    for (const char32_t scalar : text::scalars(value)) {
        if (text::isAlphanumeric(scalar)) {
            text::appendScalar(current, scalar);
        } else if (!current.empty()) {
            tokens.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        tokens.push_back(std::move(current));
    }
    return tokens;
}

bool isCardholderNameField(std::span<const std::string> tokens, std::string_view compactText)
{
    const auto tokensAre = [tokens](std::string_view first, std::string_view second) {
        return tokens.size() == 2 && tokens[0] == first && tokens[1] == second;
    };
    return compactText == "cardname" || compactText == "ccname" || tokensAre("card", "name") || tokensAre("cc", "name");
}

bool isCardSecurityCodeField(std::span<const std::string> tokens)
{
    return keywordInContext(tokens, cardSecurityCodeWords(), kCardSecurityCodeContextWords);
}

bool isOneTimeCodeField(std::span<const std::string> tokens)
{
    return keywordInContext(tokens, oneTimeCodeWords(), kOneTimeCodeContextWords);
}

bool isCardDetailField(std::span<const std::string> tokens)
{
    const bool namesCard =
        std::ranges::any_of(tokens, [](const std::string& token) { return token == "card" || token == "cc"; });
    return namesCard && anyTokenIn(tokens, kCardDetailWords);
}

}  // namespace quillora
