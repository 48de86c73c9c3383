#pragma once

// Recognition of secrets in text read from other applications (field text, clipboard, screen
// text, writing-style rules, diagnostics): credentials and tokens, private-key blocks,
// payment-card numbers (Luhn-checked) and one-time codes. Purely textual; every function is
// pure and may be called from any thread.

#include <string>
#include <string_view>

namespace quillora {

// What takes the place of a secret in every text that reaches a prompt or a stored setting.
inline constexpr std::string_view kPromptCredentialPlaceholder = "redacted credential";

// The text with every recognised secret replaced by the placeholder, the rest unchanged.
// Every newline character of the input (U+000A to U+000D, U+0085, U+2028, U+2029) comes out
// as a line feed, so a carriage return and line feed become two line feeds.
std::string redactingSecrets(std::string_view text, std::string_view placeholder);

// True when the text holds anything that redactingSecrets replaces: a credential or token,
// card or code content, or a line that is nothing but a code.
bool containsSensitiveContent(std::string_view text);

// True when the text holds a credential or token shape (a labelled credential, a vendor key
// or token, a dotted token, an authorization value, a private-key block or its begin marker).
bool containsSecretToken(std::string_view text);

// True for a card or code keyword followed by a number, a Luhn-valid card number, or a text
// that is nothing but a code of 3 to 8 digits.
bool containsCardOrCodeContent(std::string_view text);

// True when some run of 13 to 19 digits (single blanks or dashes allowed between them) passes
// passesLuhnCheck.
bool containsLuhnValidCardNumber(std::string_view text);

// True for 13 to 19 ASCII digits, not all the same, whose Luhn (ISO/IEC 7812) checksum holds.
bool passesLuhnCheck(std::string_view digits);

}  // namespace quillora
