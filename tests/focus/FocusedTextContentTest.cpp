#include "focus/AccessibilityElementAccess.h"
#include "focus/FocusSnapshotResolver.h"
#include "foundation/Utf8.h"

#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

void PrintTo(const AXFocusedTextContent& content, std::ostream* out)
{
    *out << "{\"" << content.precedingText << "\", \"" << content.trailingText << "\", "
         << (content.fullTextUTF16Length ? std::to_string(*content.fullTextUTF16Length) : "none") << ", "
         << (content.geometryTextValue ? "\"" + *content.geometryTextValue + "\"" : "none") << "}";
}

namespace {

using platform::AccessibilityError;
using platform::AccessibilityRange;
using platform::AccessibilityResult;
using platform::AccessibilityValue;
using testing::SimulatedFieldBuilder;
using ElementId = platform::SimulatedDesktop::ElementId;

// A text in which every 10 characters name their own position, so that a window cut at the
// wrong place cannot pass for the right one.
std::string numberedText(std::size_t blocks)
{
    std::string text;
    char block[16];
    for (std::size_t index = 0; index < blocks; ++index) {
        std::snprintf(block, sizeof block, "%09zu|", index * 10);
        text += block;
    }
    return text;
}

std::size_t units(const std::string& text) { return foundation::text::utf16Length(text); }

struct FieldTextTest : ::testing::Test {
    ElementId field(std::string text, std::optional<std::pair<std::size_t, std::size_t>> selection = std::nullopt)
    {
        return builder.textField(notes.window, {.text = std::move(text), .selection = selection});
    }

    // The text content as the candidate reader asks for it; without range reads when
    // `byRange` is false, as for a provider that does not offer them.
    std::optional<AXFocusedTextContent> read(ElementId id, bool byRange = true,
                                             std::optional<AccessibilityRange> selection = std::nullopt)
    {
        const auto element = fixture.handle(id);
        FocusSnapshotAXReadCache cache(fixture.accessibility);
        if (!selection) {
            selection = axRangeAttribute(fixture.accessibility, "AXSelectedTextRange", element);
        }
        const AttributeNameSet noNames;
        return FocusSnapshotResolver::focusedTextContent(
            fixture.accessibility, element, selection, cache.attributeNames(element),
            byRange ? cache.parameterizedAttributeNames(element) : noNames);
    }

    testing::SimulatedDesktopFixture fixture;
    SimulatedFieldBuilder builder{fixture.desktop};
    SimulatedFieldBuilder::Application notes = builder.application("Notes", "com.apple.Notes");
};

TEST_F(FieldTextTest, WindowsAroundTheCaret)
{
    const std::string text = numberedText(3000);
    ASSERT_EQ(units(text), 30000U);
    const ElementId large = field(text, {{20000, 0}});
    for (const bool byRange : {true, false}) {
        const auto content = read(large, byRange);
        ASSERT_TRUE(content) << byRange;
        EXPECT_EQ(content->precedingText, text.substr(8000, 12000)) << byRange;
        EXPECT_EQ(content->trailingText, text.substr(20000, 4096)) << byRange;
        EXPECT_EQ(content->fullTextUTF16Length, byRange ? std::nullopt : std::optional<std::int64_t>(30000));
        EXPECT_EQ(content->geometryTextValue, byRange ? std::nullopt : std::optional(text));
    }

    // A provider that answers ranges of at most 100 units: the longest shorter read that fits.
    const std::string thousand = numberedText(100);
    const ElementId limited = field(thousand, {{50, 0}});
    fixture.desktop.setProviderBehaviours(limited, {.stringForRangeMaximumLength = 100});
    const auto content = read(limited);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->precedingText, thousand.substr(0, 50));
    EXPECT_EQ(content->trailingText, thousand.substr(50, 64));
    EXPECT_EQ(content->fullTextUTF16Length, std::nullopt);
}

TEST_F(FieldTextTest, TheTrailingReadStaysWithinTheText)
{
    // Providers refuse a range past the end; a trailing read of 4096 units would fall back to
    // the 4 units of " wor".
    const ElementId hello = field("Hello world", {{5, 0}});
    auto content = read(hello);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->precedingText, "Hello");
    EXPECT_EQ(content->trailingText, " world");

    // At the end of the text nothing is asked for the empty trailing window.
    fixture.desktop.setSelection(hello, 11, 0);
    fixture.accessibility.resetRequestCounts();
    content = read(hello);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->trailingText, "");
    EXPECT_EQ(fixture.accessibility.requestCount(
                  hello, platform::SimulatedAccessibility::Request::parameterizedAttributeValue),
              1U);
}

TEST_F(FieldTextTest, WholeValueFallbacks)
{
    // Without a selection the whole value comes before the caret.
    const ElementId hello = field("Hello world");
    const auto handle = fixture.handle(hello);
    FocusSnapshotAXReadCache cache(fixture.accessibility);
    const auto whole = FocusSnapshotResolver::focusedTextContent(fixture.accessibility, handle, std::nullopt,
                                                                 cache.attributeNames(handle),
                                                                 cache.parameterizedAttributeNames(handle));
    EXPECT_EQ(whole, (AXFocusedTextContent{"Hello world", "", 11, "Hello world"}));

    // A selection beyond the value's length is clamped to it.
    EXPECT_EQ(read(hello, false, AccessibilityRange{50, 3}),
              (AXFocusedTextContent{"Hello world", "", 11, "Hello world"}));
    EXPECT_EQ(read(hello, false, AccessibilityRange{-4, 5}), (AXFocusedTextContent{"", " world", 11, "Hello world"}));
    // A refused range read falls back to the value.
    EXPECT_EQ(read(hello, true, AccessibilityRange{50, 3}),
              (AXFocusedTextContent{"Hello world", "", 11, "Hello world"}));

    // A window that would start inside a surrogate pair leaves the pair out.
    std::string emoji;
    for (int index = 0; index < 7000; ++index) {
        emoji += "😀";
    }
    const auto window = read(field(emoji + "a"), false);
    ASSERT_TRUE(window);
    EXPECT_EQ(units(window->precedingText), 11999U);

    // No value and no range reads: nothing.
    const ElementId group = fixture.desktop.addElement(notes.window, {"AXGroup", std::nullopt, std::nullopt, {}});
    EXPECT_EQ(read(group, true, AccessibilityRange{0, 0}), std::nullopt);
}

TEST_F(FieldTextTest, AnUnreadableTrailingTextIsEmpty)
{
    // A provider that answers only reads from the start of its text.
    const ElementId element = fixture.desktop.addElement(notes.window, {"AXTextArea", std::nullopt, std::nullopt, {}});
    fixture.desktop.setParameterizedAttribute(
        element, "AXStringForRange",
        [](const AccessibilityValue& parameter) -> AccessibilityResult<AccessibilityValue> {
            const auto* range = parameter.as<AccessibilityRange>();
            if (!range || range->location != 0) {
                return AccessibilityError::cannotComplete;
            }
            return AccessibilityValue(std::string("Hello world").substr(0, static_cast<std::size_t>(range->length)));
        });
    const auto content = read(element, true, AccessibilityRange{5, 0});
    EXPECT_EQ(content, (AXFocusedTextContent{"Hello", "", std::nullopt, std::nullopt}));
    EXPECT_EQ(FocusSnapshotResolver::stringForRangeWithFallback(fixture.accessibility, fixture.handle(element), 0, 0),
              "");
}

TEST_F(FieldTextTest, SensitiveFields)
{
    struct Case {
        std::string_view label;
        std::string attribute;
        std::string text;
        bool sensitive;
    };
    const std::vector<Case> cases = {
        {"one-time code", "AXDescription", "One-time code", true},
        {"OTP alone", "AXTitle", "OTP", true},
        {"CVV alone", "AXDescription", "CVV", true},
        {"CVV with a context word", "AXHelp", "Enter CVV", true},
        {"card number placeholder", "AXPlaceholderValue", "Card number", true},
        {"cardholder name", "AXTitle", "Card name", true},
        {"card identifier", "AXIdentifier", "cc-exp", true},
        {"API key", "AXTitle", "Your API key", true},
        {"OTP without context", "AXDescription", "otp settings", false},
        {"CVV without context", "AXDescription", "cvv history", false},
        {"card without detail", "AXDescription", "Business card notes", false},
        {"plain label", "AXTitle", "Subject", false},
    };
    for (const Case& row : cases) {
        const ElementId id = field("");
        fixture.desktop.setAttribute(id, row.attribute, row.text);
        const auto element = fixture.handle(id);
        const auto own =
            FocusSnapshotResolver::descriptorTexts(fixture.accessibility, element, std::nullopt, std::nullopt);
        const auto ancestors = FocusSnapshotResolver::ancestorDescriptorTexts(fixture.accessibility, element);
        EXPECT_EQ(FocusSnapshotResolver::anyLooksSensitive(own, ancestors), row.sensitive) << row.label;
    }

    // The subrole of a secure field.
    const ElementId secure = builder.textField(notes.window, {.kind = platform::SimulatedTextFieldKind::secure});
    const auto own = FocusSnapshotResolver::descriptorTexts(fixture.accessibility, fixture.handle(secure), std::nullopt,
                                                            std::nullopt);
    EXPECT_EQ(own[1], "AXSecureTextField");
    EXPECT_TRUE(FocusSnapshotResolver::anyLooksSensitive(own, {}));
}

TEST_F(FieldTextTest, DescriptorTextsOfTheFieldAndTwoAncestors)
{
    auto& desktop = fixture.desktop;
    const ElementId outer = desktop.addElement(notes.window, {"AXGroup", std::nullopt, std::nullopt, {}});
    const ElementId form = desktop.addElement(outer, {"AXGroup", std::nullopt, std::nullopt, {}});
    const ElementId row = desktop.addElement(form, {"AXGroup", "AXRow", std::nullopt, {}});
    const ElementId id = builder.textField(row, {.attributes = {{"AXDescription", "Description"},
                                                                {"AXTitle", "Title"},
                                                                {"AXHelp", "Help"},
                                                                {"AXIdentifier", "identifier"},
                                                                {"AXPlaceholderValue", "Placeholder"}}});
    const auto element = fixture.handle(id);
    using Texts = std::array<std::string, 7>;
    EXPECT_EQ(FocusSnapshotResolver::descriptorTexts(fixture.accessibility, element, std::nullopt, std::nullopt),
              (Texts{"AXTextField", "", "Description", "Title", "Help", "identifier", "Placeholder"}));
    EXPECT_EQ(FocusSnapshotResolver::descriptorTexts(fixture.accessibility, element, "AXSearchField", "AXCustom"),
              (Texts{"AXSearchField", "AXCustom", "Description", "Title", "Help", "identifier", "Placeholder"}));

    // The parent and the grandparent only: a group titled "Password" two levels up counts,
    // three levels up it does not.
    desktop.setAttribute(outer, "AXTitle", "Password");
    auto ancestors = FocusSnapshotResolver::ancestorDescriptorTexts(fixture.accessibility, element);
    EXPECT_EQ(ancestors,
              (std::vector<std::string>{"AXGroup", "AXRow", "", "", "", "", "", "AXGroup", "", "", "", "", "", ""}));
    EXPECT_FALSE(FocusSnapshotResolver::anyLooksSensitive({}, ancestors));
    desktop.setAttribute(form, "AXTitle", "Password");
    EXPECT_TRUE(FocusSnapshotResolver::anyLooksSensitive(
        {}, FocusSnapshotResolver::ancestorDescriptorTexts(fixture.accessibility, element)));

    // Without a readable parent there are no ancestor texts.
    desktop.setAttributeError(id, "AXParent", AccessibilityError::cannotComplete);
    EXPECT_TRUE(FocusSnapshotResolver::ancestorDescriptorTexts(fixture.accessibility, element).empty());
}

TEST(SensitiveLabelTest, TokenRules)
{
    // Letters, marks and numbers make tokens, with their case kept.
    EXPECT_EQ(keywordTokens("Card-Number: x\u0301y (2FA) ½"),
              (std::vector<std::string>{"Card", "Number", "x\u0301y", "2FA", "½"}));
    EXPECT_TRUE(keywordTokens(" -- ").empty());

    struct Case {
        std::string_view label;
        bool sensitive;
    };
    const std::vector<Case> cases = {
        {"Passcode", true},
        {"Private key", true},
        {"Expiry date", true},
        {"cc_number", true},
        {"cardNumber", true},
        {"Cardholder", true},
        {"CC name", true},
        {"Security code", true},
        {"TOTP", true},
        {"Sign in with OTP", true},
        {"CVC2 code", true},
        {"Card expiry", true},
        {"Enter your code", false},
        {"Card", false},
        {"Gift card message", false},
        {"", false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(FocusSnapshotResolver::looksSensitive(row.label), row.sensitive) << row.label;
    }
}

}  // namespace
}  // namespace quillora
