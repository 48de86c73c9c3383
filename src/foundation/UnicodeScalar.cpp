#include "foundation/UnicodeScalar.h"

#include <unicode/uchar.h>

namespace quillora::foundation::text {

namespace {

UChar32 icu(char32_t scalar) { return static_cast<UChar32>(scalar); }

bool inMask(char32_t scalar, uint32_t mask) { return (U_GET_GC_MASK(icu(scalar)) & mask) != 0; }

}  // namespace

GeneralCategory generalCategory(char32_t scalar)
{
    switch (static_cast<UCharCategory>(u_charType(icu(scalar)))) {
    case U_UPPERCASE_LETTER: return GeneralCategory::uppercaseLetter;
    case U_LOWERCASE_LETTER: return GeneralCategory::lowercaseLetter;
    case U_TITLECASE_LETTER: return GeneralCategory::titlecaseLetter;
    case U_MODIFIER_LETTER: return GeneralCategory::modifierLetter;
    case U_OTHER_LETTER: return GeneralCategory::otherLetter;
    case U_NON_SPACING_MARK: return GeneralCategory::nonspacingMark;
    case U_COMBINING_SPACING_MARK: return GeneralCategory::spacingMark;
    case U_ENCLOSING_MARK: return GeneralCategory::enclosingMark;
    case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::decimalNumber;
    case U_LETTER_NUMBER: return GeneralCategory::letterNumber;
    case U_OTHER_NUMBER: return GeneralCategory::otherNumber;
    case U_CONNECTOR_PUNCTUATION: return GeneralCategory::connectorPunctuation;
    case U_DASH_PUNCTUATION: return GeneralCategory::dashPunctuation;
    case U_START_PUNCTUATION: return GeneralCategory::openPunctuation;
    case U_END_PUNCTUATION: return GeneralCategory::closePunctuation;
    case U_INITIAL_PUNCTUATION: return GeneralCategory::initialPunctuation;
    case U_FINAL_PUNCTUATION: return GeneralCategory::finalPunctuation;
    case U_OTHER_PUNCTUATION: return GeneralCategory::otherPunctuation;
    case U_MATH_SYMBOL: return GeneralCategory::mathSymbol;
    case U_CURRENCY_SYMBOL: return GeneralCategory::currencySymbol;
    case U_MODIFIER_SYMBOL: return GeneralCategory::modifierSymbol;
    case U_OTHER_SYMBOL: return GeneralCategory::otherSymbol;
    case U_SPACE_SEPARATOR: return GeneralCategory::spaceSeparator;
    case U_LINE_SEPARATOR: return GeneralCategory::lineSeparator;
    case U_PARAGRAPH_SEPARATOR: return GeneralCategory::paragraphSeparator;
    case U_CONTROL_CHAR: return GeneralCategory::control;
    case U_FORMAT_CHAR: return GeneralCategory::format;
    case U_SURROGATE: return GeneralCategory::surrogate;
    case U_PRIVATE_USE_CHAR: return GeneralCategory::privateUse;
    case U_GENERAL_OTHER_TYPES:
    case U_CHAR_CATEGORY_COUNT: break;
    }
    return GeneralCategory::unassigned;
}

bool isLetter(char32_t scalar) { return inMask(scalar, U_GC_L_MASK); }
bool isMark(char32_t scalar) { return inMask(scalar, U_GC_M_MASK); }
bool isNumber(char32_t scalar) { return inMask(scalar, U_GC_N_MASK); }
bool isPunctuation(char32_t scalar) { return inMask(scalar, U_GC_P_MASK); }
bool isSymbol(char32_t scalar) { return inMask(scalar, U_GC_S_MASK); }
bool isSeparator(char32_t scalar) { return inMask(scalar, U_GC_Z_MASK); }
bool isAlphanumeric(char32_t scalar) { return inMask(scalar, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK); }
bool isControlOrFormat(char32_t scalar) { return inMask(scalar, U_GC_CC_MASK | U_GC_CF_MASK); }

bool isWhiteSpace(char32_t scalar) { return u_hasBinaryProperty(icu(scalar), UCHAR_WHITE_SPACE); }
bool isAlphabetic(char32_t scalar) { return u_hasBinaryProperty(icu(scalar), UCHAR_ALPHABETIC); }
bool isEmoji(char32_t scalar) { return u_hasBinaryProperty(icu(scalar), UCHAR_EMOJI); }
bool isEmojiPresentation(char32_t scalar) { return u_hasBinaryProperty(icu(scalar), UCHAR_EMOJI_PRESENTATION); }
bool hasNumericType(char32_t scalar) { return u_getIntPropertyValue(icu(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

bool isLineBreak(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

bool isBlank(char32_t scalar) { return scalar == U'\t' || inMask(scalar, U_GC_ZS_MASK); }

bool isWhitespaceOrNewline(char32_t scalar)
{
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85 || isSeparator(scalar);
}

}  // namespace quillora::foundation::text
