#pragma once

// Properties of single Unicode scalars, from ICU's character database.

#include <string_view>

namespace quillora::foundation::text {

// The Unicode general categories, one case per two-letter category.
enum class GeneralCategory {
    uppercaseLetter,  // Lu
    lowercaseLetter,  // Ll
    titlecaseLetter,  // Lt
    modifierLetter,  // Lm
    otherLetter,  // Lo
    nonspacingMark,  // Mn
    spacingMark,  // Mc
    enclosingMark,  // Me
    decimalNumber,  // Nd
    letterNumber,  // Nl
    otherNumber,  // No
    connectorPunctuation,  // Pc
    dashPunctuation,  // Pd
    openPunctuation,  // Ps
    closePunctuation,  // Pe
    initialPunctuation,  // Pi
    finalPunctuation,  // Pf
    otherPunctuation,  // Po
    mathSymbol,  // Sm
    currencySymbol,  // Sc
    modifierSymbol,  // Sk
    otherSymbol,  // So
    spaceSeparator,  // Zs
    lineSeparator,  // Zl
    paragraphSeparator,  // Zp
    control,  // Cc
    format,  // Cf
    surrogate,  // Cs
    privateUse,  // Co
    unassigned,  // Cn
};

GeneralCategory generalCategory(char32_t scalar);

// Category groups (the first letter of the two-letter category).
bool isLetter(char32_t scalar);  // L*
bool isMark(char32_t scalar);  // M*
bool isNumber(char32_t scalar);  // N*
bool isPunctuation(char32_t scalar);  // P*
bool isSymbol(char32_t scalar);  // S*
bool isSeparator(char32_t scalar);  // Z*
// Letters, marks and numbers (L, M, N).
bool isAlphanumeric(char32_t scalar);
// Control and format characters (Cc, Cf).
bool isControlOrFormat(char32_t scalar);

// Binary properties.
bool isWhiteSpace(char32_t scalar);  // White_Space
bool isAlphabetic(char32_t scalar);  // Alphabetic
bool isEmoji(char32_t scalar);  // Emoji (true for digits and '#' too, as the property is)
bool isEmojiPresentation(char32_t scalar);  // Emoji_Presentation
// A Numeric_Type other than None: digits, but also other numerals and fractions.
bool hasNumericType(char32_t scalar);

// A line break: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool isLineBreak(char32_t scalar);

// The two whitespace sets used for trimming. Blanks: space separators (Zs) and the tab.
// Whitespace and newlines: all separators (Z*), U+0009 to U+000D and U+0085.
bool isBlank(char32_t scalar);
bool isWhitespaceOrNewline(char32_t scalar);

}  // namespace quillora::foundation::text
