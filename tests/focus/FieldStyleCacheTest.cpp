#include "focus/FieldStyleCache.h"

#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::AccessibilityDictionary;
using platform::AccessibilityValue;
using platform::Font;
using Request = platform::SimulatedAccessibility::Request;
using ElementId = platform::SimulatedDesktop::ElementId;

struct FieldStyleCacheTest : ::testing::Test {
    FieldStyleCacheTest() { fixture.measurer.addFont("Helvetica"); }

    std::size_t fontReads(ElementId id) const
    {
        return fixture.accessibility.requestCount(id, Request::attributeValue);
    }

    testing::SimulatedDesktopFixture fixture;
    FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
    testing::SimulatedFieldBuilder builder{fixture.desktop};
    testing::SimulatedFieldBuilder::Application notes = builder.application("Notes", "com.apple.Notes");
    ElementId field = builder.textField(notes.window, {.text = "Hello"});
    ElementId other = builder.textField(notes.window, {.text = "World", .focused = false});
};

TEST_F(FieldStyleCacheTest, AFontFoundIsKeptForItsSequence)
{
    FieldStyleCache cache;
    fixture.accessibility.resetRequestCounts();
    EXPECT_EQ(cache.style(services, fixture.handle(field), 1), Font::named("Helvetica", 13));
    EXPECT_EQ(cache.style(services, fixture.handle(field), 1), Font::named("Helvetica", 13));
    EXPECT_EQ(fontReads(field), 1U);

    // Kept for the sequence although the font changed and another element is passed.
    fixture.desktop.setFonts(field, {{0, {"Helvetica", 18}}});
    EXPECT_EQ(cache.style(services, fixture.handle(other), 1), Font::named("Helvetica", 13));
    EXPECT_EQ(fontReads(other), 0U);
    // A new sequence drops it, even for the same element.
    EXPECT_EQ(cache.style(services, fixture.handle(field), 2), Font::named("Helvetica", 18));
    EXPECT_EQ(fontReads(field), 2U);
}

TEST_F(FieldStyleCacheTest, AFieldWithoutAFontIsAskedAgain)
{
    FieldStyleCache cache;
    fixture.desktop.setAttribute(field, "AXFont", AccessibilityDictionary{{"AXFontName", "Unknown Sans"}});
    fixture.accessibility.resetRequestCounts();
    EXPECT_EQ(cache.style(services, fixture.handle(field), 7), std::nullopt);
    EXPECT_EQ(cache.style(services, fixture.handle(field), 7), std::nullopt);
    EXPECT_EQ(fontReads(field), 2U);
    // Once the field reports a font it is kept.
    fixture.desktop.setAttribute(field, "AXFont", AccessibilityDictionary{{"AXFontSize", 12}});
    EXPECT_EQ(cache.style(services, fixture.handle(field), 7), Font::system(12));
    EXPECT_EQ(cache.style(services, fixture.handle(field), 7), Font::system(12));
    EXPECT_EQ(fontReads(field), 3U);
}

TEST_F(FieldStyleCacheTest, ReadingTheFontDictionary)
{
    struct Case {
        std::string_view label;
        AccessibilityValue value;
        std::optional<Font> font;
    };
    const std::vector<Case> cases = {
        {"installed font", AccessibilityDictionary{{"AXFontName", "Helvetica"}, {"AXFontSize", 14.5}},
         Font::named("Helvetica", 14.5)},
        {"font nobody has", AccessibilityDictionary{{"AXFontName", "Unknown Sans"}, {"AXFontSize", 13}}, std::nullopt},
        {"size alone", AccessibilityDictionary{{"AXFontSize", 13}}, Font::system(13)},
        {"name that is not a text", AccessibilityDictionary{{"AXFontName", 4}, {"AXFontSize", 13}}, Font::system(13)},
        {"size that is not a number", AccessibilityDictionary{{"AXFontName", "Helvetica"}, {"AXFontSize", "13"}},
         std::nullopt},
        {"not a dictionary", AccessibilityValue("Helvetica 13"), std::nullopt},
    };
    for (const Case& row : cases) {
        fixture.desktop.setAttribute(field, "AXFont", row.value);
        EXPECT_EQ(readFieldFont(services, fixture.handle(field)), row.font) << row.label;
    }
    fixture.desktop.setAttributeError(field, "AXFont", platform::AccessibilityError::noValue);
    EXPECT_EQ(readFieldFont(services, fixture.handle(field)), std::nullopt);
}

}  // namespace
}  // namespace quillora
