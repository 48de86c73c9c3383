#include "text/SecretRedaction.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "foundation/Regex.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"

namespace quillora {
namespace {

using foundation::Regex;

// In the order they are applied: whole private-key blocks go before their lone begin markers,
// labelled credentials before the bare token shapes they may contain.
const std::vector<Regex>& secretTokenPatterns()
{
    static const std::vector<Regex> patterns{
        // A PEM private-key block of any key type (RFC 7468 labels such as "RSA PRIVATE KEY").
        Regex(R"((?is)-----BEGIN [A-Z ]*PRIVATE KEY-----.*?-----END [A-Z ]*PRIVATE KEY-----)"),
        Regex(
            R"((?i)\b(?:authorization|api[_ -]?key|x-api-key|license[_ -]?key|token|secret|password|passphrase)[ \t]*[:=][ \t]*(?:bearer|basic)?[ \t]*[A-Za-z0-9._~+/\-=]{8,})"),
        // GitHub fine-grained personal access token.
        Regex(R"((?i)\bgithub_pat_[A-Za-z0-9_]{20,}\b)"),
        // GitHub personal, OAuth, user-to-server, server-to-server and refresh tokens.
        Regex(R"((?i)\bgh[pousr]_[A-Za-z0-9_]{20,}\b)"),
        // Stripe secret, publishable and restricted keys; Slack bot, user, app-level and
        // refresh tokens; our own and generic licence and key identifiers.
        Regex(R"((?i)\b(?:sk|pk|rk|xoxb|xoxp|xapp|xoxe|quillora|lic|key)[_-][A-Za-z0-9_-]{12,}\b)"),
        // AWS access key identifier.
        Regex(R"(\bAKIA[0-9A-Z]{16}\b)"),
        // Google API key.
        Regex(R"((?i)\bAIza[A-Za-z0-9_-]{30,}\b)"),
        // Google OAuth access token.
        Regex(R"((?i)\bya29\.[A-Za-z0-9_-]{20,}\b)"),
        // Three dotted parts, such as a JSON Web Token.
        Regex(R"(\b[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{12,}\b)"),
        Regex(R"((?i)\b(?:Bearer|Basic|Token)\s+[A-Za-z0-9._~+/\-=]{12,}\b)"),
        // A lone private-key begin marker whose block is cut off.
        Regex(R"((?i)-----BEGIN [A-Z ]*PRIVATE KEY-----)"),
    };
    return patterns;
}

const Regex& cardAndCodeKeywordPattern()
{
    static const Regex pattern(
        R"((?i)\b(?:card(?:holder)?\s*(?:number|no|#)?|credit\s*card|debit\s*card|cc(?:\s*num(?:ber)?)?|pan|cvv|cvc|cid|csc|cvn|security\s*code|verification\s*code|validation\s*code|auth(?:entication)?\s*code|one[-\s]?time\s*(?:code|passcode|password)|otp|totp|2fa|mfa)\b[^\nA-Za-z0-9]{0,12}\d(?:[\d -]{1,24})?\d)");
    return pattern;
}

const Regex& cardNumberRunPattern()
{
    static const Regex pattern(R"((?<!\d)(?:\d[ -]?){12,18}\d(?!\d))");
    return pattern;
}

const Regex& standaloneCodePattern()
{
    static const Regex pattern(R"(^\s*\d{3,8}\s*$)");
    return pattern;
}

// The placeholder as an ICU replacement template that inserts it literally.
std::string literalReplacement(std::string_view placeholder)
{
    std::string escaped;
    for (const char c : placeholder) {
        if (c == '$' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// A card-number run without its blanks and dashes.
std::string cardDigits(std::string_view run)
{
    std::string digits;
    std::copy_if(run.begin(), run.end(), std::back_inserter(digits), [](char c) { return c != ' ' && c != '-'; });
    return digits;
}

std::string redactingCardNumbers(std::string text, std::string_view placeholder)
{
    const auto matches = cardNumberRunPattern().allMatches(text);
    // From the last match to the first, so that earlier offsets stay valid.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        if (passesLuhnCheck(cardDigits(match->text()))) {
            text.replace(match->range().begin, match->range().size(), placeholder);
        }
    }
    return text;
}

// The lines of a text, split at every newline character (a carriage return followed by a
// line feed gives an empty line between them).
std::vector<std::string_view> newlineSeparatedLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t lineStart = 0;
    size_t offset = 0;
    while (const auto decoded = foundation::text::scalarAt(text, offset)) {
        if (foundation::text::isLineBreak(decoded->scalar)) {
            lines.push_back(text.substr(lineStart, offset - lineStart));
            lineStart = decoded->next;
        }
        offset = decoded->next;
    }
    lines.push_back(text.substr(lineStart));
    return lines;
}

bool isStandaloneCode(std::string_view line) { return standaloneCodePattern().hasMatch(line); }

std::string redactingCodeLines(std::string_view text, std::string_view placeholder)
{
    std::string result;
    bool first = true;
    for (const std::string_view line : newlineSeparatedLines(text)) {
        if (!first) {
            result += '\n';
        }
        first = false;
        result += isStandaloneCode(line) ? placeholder : line;
    }
    return result;
}

}  // namespace

std::string redactingSecrets(std::string_view text, std::string_view placeholder)
{
    const std::string replacement = literalReplacement(placeholder);
    std::string result(text);
    for (const Regex& pattern : secretTokenPatterns()) {
        result = pattern.replaceAll(result, replacement);
    }
    result = cardAndCodeKeywordPattern().replaceAll(result, replacement);
    result = redactingCardNumbers(std::move(result), placeholder);
    return redactingCodeLines(result, placeholder);
}

bool containsSecretToken(std::string_view text)
{
    const auto& patterns = secretTokenPatterns();
    return std::any_of(patterns.begin(), patterns.end(), [&](const Regex& pattern) { return pattern.hasMatch(text); });
}

bool containsSensitiveContent(std::string_view text)
{
    if (containsSecretToken(text) || containsCardOrCodeContent(text)) {
        return true;
    }
    // A code on a line of its own is a secret to the redactor, so it is one here too, although
    // the card-and-code test alone judges the text as a whole.
    const auto lines = newlineSeparatedLines(text);
    return std::any_of(lines.begin(), lines.end(), isStandaloneCode);
}

bool containsCardOrCodeContent(std::string_view text)
{
    return cardAndCodeKeywordPattern().hasMatch(text) || containsLuhnValidCardNumber(text) || isStandaloneCode(text);
}

bool containsLuhnValidCardNumber(std::string_view text)
{
    const auto matches = cardNumberRunPattern().allMatches(text);
    return std::any_of(matches.begin(), matches.end(),
                       [](const foundation::RegexMatch& match) { return passesLuhnCheck(cardDigits(match.text())); });
}

bool passesLuhnCheck(std::string_view digits)
{
    if (digits.size() < 13 || digits.size() > 19) {
        return false;
    }
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // A run of one repeated digit may pass the checksum but is never a card number.
    if (std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits.front(); })) {
        return false;
    }
    int sum = 0;
    bool doubled = false;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        int value = *digit - '0';
        if (doubled) {
            value *= 2;
            if (value > 9) {
                value -= 9;
            }
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

}  // namespace quillora
