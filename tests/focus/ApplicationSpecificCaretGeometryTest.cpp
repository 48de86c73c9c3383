#include "focus/ApplicationSpecificCaretGeometry.h"

#include "support/GeometryPrinting.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using platform::Font;
using Inputs = ApplicationSpecificCaretInputs;
using CaretGeometryQuality::estimated;
using CaretGeometryQuality::exact;

// Screen space throughout. The scripted system fonts advance half their size per character:
// 5.5 points at 11, 6.5 at 13, 9 at 18; the 18-point font's lines are 18 points.
struct ApplicationCaretTest : ::testing::Test {
    std::optional<Rect> corrected(const Inputs& inputs) { return applicationSpecificCaretRect(services, inputs); }

    testing::SimulatedDesktopFixture fixture;
    FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
};

Inputs xcode(Rect frame, Rect caret = {105, 503, 2, 14})
{
    return {.bundleIdentifier = "com.apple.dt.Xcode",
            .role = "AXSearchField",
            .text = "abc",
            .inputFrame = frame,
            .caret = caret};
}
Inputs mail(Rect frame, Rect caret, CaretGeometryQuality quality = estimated)
{
    return {.bundleIdentifier = "com.apple.mail",
            .role = "AXTextField",
            .identifier = "Mail.subjectField",
            .text = "abc",
            .inputFrame = frame,
            .caretQuality = quality,
            .caret = caret};
}
Inputs outlookBody(std::string text, Rect frame = {100, 400, 600, 120}, Rect caret = {100, 400, 2, 18})
{
    return {.bundleIdentifier = "com.microsoft.Outlook",
            .role = "AXTextArea",
            .text = std::move(text),
            .inputFrame = frame,
            .caret = caret};
}
template <class Change>
Inputs with(Inputs inputs, Change change)
{
    change(inputs);
    return inputs;
}

TEST_F(ApplicationCaretTest, CorrectionsOfKnownFields)
{
    struct Case {
        const char* name;
        Inputs inputs;
        std::optional<Rect> expected;
    };
    const Rect xcodeFrame{100, 500, 400, 24};
    const Rect subjectFrame{100, 500, 400, 22};
    const Rect subjectCaret{100 + 19.5, 511 - 8, 2, 16};  // where the correction puts it
    const std::vector<Case> cases = {
        // Xcode: after 93 points and the text in the 11-point font, centred vertically.
        {"xcode search", xcode(xcodeFrame), Rect{100 + 93 + 16.5, 512 - 7, 2, 14}},
        {"xcode subrole",
         with(xcode(xcodeFrame), [](Inputs& i) { i.role = "AXTextField", i.subrole = "AXSearchField"; }),
         Rect{209.5, 505, 2, 14}},
        {"xcode 17 tall", xcode({100, 500, 400, 17}), std::nullopt},
        {"xcode 32 tall", xcode({100, 500, 400, 32}, {105, 505, 2, 14}), Rect{209.5, 516 - 7, 2, 14}},
        {"xcode 399 wide", xcode({100, 500, 399, 24}), std::nullopt},
        {"xcode not a search field", with(xcode(xcodeFrame), [](Inputs& i) { i.role = "AXTextField"; }), std::nullopt},
        {"xcode caret 9 wide", xcode(xcodeFrame, {105, 503, 9, 14}), std::nullopt},
        {"xcode caret outside", xcode(xcodeFrame, {105, 600, 2, 14}), std::nullopt},
        {"no bundle", with(xcode(xcodeFrame), [](Inputs& i) { i.bundleIdentifier.reset(); }), std::nullopt},
        {"empty frame", xcode({100, 500, 0, 24}), std::nullopt},
        {"other application", with(xcode(xcodeFrame), [](Inputs& i) { i.bundleIdentifier = "com.apple.TextEdit"; }),
         std::nullopt},
        // Mail: only estimated carets; the subject field without inset, 13-point font.
        {"mail subject", mail(subjectFrame, {100, 502, 2, 16}), subjectCaret},
        {"mail subject exact", mail(subjectFrame, {300, 502, 2, 16}, exact), std::nullopt},
        {"unchanged within 1 and 2", mail(subjectFrame, {subjectCaret.x + 1, subjectCaret.y - 2, 2, 16}), std::nullopt},
        {"changed by 1.5 across", mail(subjectFrame, {subjectCaret.x + 1.5, subjectCaret.y, 2, 16}), subjectCaret},
        {"changed by 2.5 up", mail(subjectFrame, {subjectCaret.x, subjectCaret.y + 2.5, 2, 16}), subjectCaret},
        {"mail caret 11 tall", mail(subjectFrame, {100, 502, 2, 11}), std::nullopt},
        {"mail searching title",
         with(mail({100, 500, 400, 40}, {110, 505, 2, 16}),
              [](Inputs& i) { i.identifier.reset(), i.title = "Searching All Mailboxes"; }),
         Rect{100 + 32 + 19.5, 520 - 8, 2, 16}},
        {"mail search role 40 tall",
         with(mail({100, 500, 400, 40}, {110, 505, 2, 16}), [](Inputs& i) { i.role = "AXSearchField"; }),
         Rect{151.5, 512, 2, 16}},
        // Word: search fields after 25 points, 13-point font.
        {"word search",
         {.bundleIdentifier = "com.microsoft.Word",
          .subrole = "AXSearchField",
          .text = "ab",
          .inputFrame = Rect{100, 500, 300, 30},
          .caret = {100, 500, 2, 14}},
         Rect{100 + 25 + 13, 515 - 7, 2, 14}},
        // Outlook: the subject field is only centred; a height change alone counts.
        {"outlook subject",
         {.bundleIdentifier = "com.microsoft.Outlook",
          .identifier = "subjectTextField",
          .text = "ab",
          .inputFrame = Rect{100, 500, 300, 30},
          .caret = {150, 500, 2, 14}},
         Rect{150, 515 - 7, 2, 14}},
        {"outlook search",
         {.bundleIdentifier = "com.microsoft.Outlook",
          .role = "AXSearchField",
          .text = "ab",
          .inputFrame = Rect{100, 500, 300, 30},
          .caret = {100, 500, 2, 14}},
         Rect{138, 508, 2, 14}},
        // Outlook's body: lines from the top in the 18-point font, x 5.5 points left of the text's end.
        {"outlook body 120 tall", outlookBody("hello"), Rect{100 + 45 - 5.5, 520 - 18, 2, 18}},
        {"outlook body 119 tall", outlookBody("hello", {100, 400, 600, 119}), std::nullopt},
        {"outlook body third line", outlookBody("a\nb\nc", {100, 400, 600, 120}, {103.5, 466, 2, 18}),
         Rect{103.5, 520 - 54, 2, 18}},
        {"outlook body first line unchanged", outlookBody("a", {100, 400, 600, 120}, {103.5, 502, 2, 18}),
         std::nullopt},
        {"outlook body after a newline", outlookBody("ab\n"), Rect{100, 520 - 36, 2, 18}},
        {"outlook body wide caret", outlookBody("hello", {100, 400, 600, 120}, {100, 400, 9, 18}), std::nullopt},
        {"outlook body below the bottom", outlookBody(std::string(10, '\n')), Rect{100, 400, 2, 18}},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(corrected(entry.inputs), entry.expected) << entry.name;
    }
}

TEST_F(ApplicationCaretTest, OutlookBodyLineHeightFromTheReportedFont)
{
    // Without a reported font the 18-point font's lines, never below 18 points.
    fixture.measurer.setMetrics(Font::system(18), {10, -2, 0, 12});
    EXPECT_EQ(corrected(outlookBody("a\nb")), (Rect{103.5, 520 - 36, 2, 18}));

    // A field that reports its font: the character before the caret in 20-point Menlo (10
    // points a character) with 28-point lines.
    testing::SimulatedFieldBuilder builder(fixture.desktop);
    const auto outlook = builder.application("Outlook", "com.microsoft.Outlook");
    const auto field = builder.textField(
        outlook.window,
        {.kind = platform::SimulatedTextFieldKind::multiLine, .frame = {100, 100, 600, 300}, .text = "ab\ncd"});
    fixture.desktop.setFonts(field, {{0, {"Helvetica", 13}}, {3, {"Menlo", 20}}});
    fixture.measurer.addFont("Menlo");
    fixture.measurer.setMetrics(Font::named("Menlo", 20), {20, -6, 2, 26});
    Inputs body = outlookBody("ab\ncd");
    body.element = fixture.handle(field);
    EXPECT_EQ(axAttributedStringFont(services, *body.element, "ab\ncd"), Font::named("Menlo", 20));
    EXPECT_EQ(corrected(body), (Rect{100 + 20 - 5.5, 520 - 56, 2, 28}));

    // An unknown font name counts as none.
    EXPECT_EQ(axAttributedStringFont(services, *body.element, "a"), std::nullopt);  // Helvetica is not installed
}

TEST(CaretLinePositionTest, LinesAndOffsets)
{
    platform::ScriptedTextMeasurer measurer;
    const Font font = Font::system(20);  // 10 points a character
    const Rect frame{0, 0, 100, 200};
    struct Case {
        std::string text;
        CaretLinePosition expected;
    };
    const std::vector<Case> cases = {
        {"", {0, 0}},
        {"abc", {0, 30}},
        {"abc\n", {1, 0}},
        {"a\r\nb", {2, 10}},  // each break scalar starts a line
        {"aaaa bbbb cccc", {1, 40}},  // wraps after "aaaa bbbb "
        {"aaaaaaaaaaaa", {1, 20}},  // a word wider than the field
        {"aaaaaaaaaa", {0, 100}},  // fills its line: at the right edge
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(caretLinePosition(measurer, entry.text, frame, font), entry.expected)
            << ::testing::PrintToString(entry.text);
    }
}

}  // namespace
}  // namespace quillora
