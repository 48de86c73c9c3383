#include "focus/AccessibilityElementAccess.h"
#include "focus/FocusSnapshotResolver.h"

#include "support/GeometryPrinting.h"
#include "support/ScriptedCaretAnswers.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillora {
namespace {

using foundation::Rect;
using platform::AccessibilityError;
using platform::AccessibilityRange;
using ElementId = platform::SimulatedDesktop::ElementId;
using Kind = platform::SimulatedTextFieldKind;
using CaretGeometryQuality::estimated;
using CaretGeometryQuality::exact;

// Screen space throughout (origin at the bottom left of the 1440 x 900 screen, y upward); the
// simulated elements report accessibility space.
struct CandidateReadingTest : ::testing::Test {
    ElementId element(ElementId parent, std::string role, std::optional<Rect> frame = std::nullopt,
                      platform::AccessibilityDictionary attributes = {})
    {
        return desktop.addElement(parent, {std::move(role), std::nullopt,
                                           frame ? std::optional(answers.flipped(*frame)) : std::nullopt,
                                           std::move(attributes)});
    }
    ElementId field(ElementId parent, Rect frame, std::string text, std::size_t caret, Kind kind = Kind::multiLine)
    {
        return builder.textField(parent, {.kind = kind,
                                          .frame = answers.flipped(frame),
                                          .text = std::move(text),
                                          .selection = std::pair<std::size_t, std::size_t>{caret, 0}});
    }
    AXFocusCandidate read(ElementId id, const std::string& bundleIdentifier)
    {
        FocusSnapshotAXReadCache cache(fixture.accessibility);
        return resolver.makeCandidate(services, fixture.handle(id), bundleIdentifier, cache);
    }

    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedDesktop& desktop = fixture.desktop;
    FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
    testing::SimulatedFieldBuilder builder{desktop};
    testing::ScriptedCaretAnswers answers{desktop, fixture.screens};
    testing::SimulatedFieldBuilder::Application app = builder.application("Notes", "com.example.notes");
    FocusSnapshotResolver resolver;
};

TEST_F(CandidateReadingTest, InputFrameTakesTheWiderParentAndAtLeast500Points)
{
    const ElementId parent = element(app.window, "AXGroup", Rect{50, 300, 700, 100});
    const ElementId wide = field(parent, {100, 320, 300, 40}, "Hi", 2);
    EXPECT_EQ(read(wide, "com.example.notes").inputFrameRect, (Rect{50, 320, 700, 40}));

    const ElementId narrow = field(app.window, {100, 500, 200, 24}, "Hi", 2);
    desktop.setAttributeError(app.window, "AXFrame", AccessibilityError::noValue);
    EXPECT_EQ(read(narrow, "com.example.notes").inputFrameRect, (Rect{100, 500, 500, 24}));

    const AXFocusCandidate candidate = read(wide, "com.example.notes");
    EXPECT_EQ(candidate.elementIdentifier,
              "com.example.notes-" + axElementIdentifier(fixture.accessibility, fixture.handle(wide)));
    EXPECT_EQ(candidate.role, "AXTextArea");
    EXPECT_EQ(candidate.selection, (AccessibilityRange{2, 0}));
    EXPECT_EQ(candidate.caretQuality, exact);
    EXPECT_TRUE(candidate.resolverCandidate.hasCaretBounds);
    EXPECT_FALSE(candidate.isSecure);
}

TEST_F(CandidateReadingTest, WithoutSelectionOrReadableEditableFlag)
{
    const ElementId area = element(app.window, "AXTextArea", Rect{100, 500, 300, 60}, {{"AXValue", "hello"}});
    desktop.setAttributeError(area, "AXEditable", AccessibilityError::cannotComplete);
    const AXFocusCandidate candidate = read(area, "com.example.notes");
    EXPECT_EQ(candidate.selection, std::nullopt);
    EXPECT_EQ(candidate.caretRect, std::nullopt);
    EXPECT_EQ(candidate.caretQuality, std::nullopt);
    ASSERT_TRUE(candidate.textContent);
    EXPECT_EQ(candidate.textContent->precedingText, "hello");
    const FocusCapabilityCandidate expected{.elementIdentifier = candidate.elementIdentifier,
                                            .role = "AXTextArea",
                                            .editableHintScore = 1,
                                            .hasStrongEditabilitySignal = true,
                                            .hasTextValue = true};
    EXPECT_EQ(candidate.resolverCandidate, expected);

    // An editable flag that reads true adds 10; a read-only role is known.
    desktop.setAttribute(area, "AXEditable", true);
    EXPECT_EQ(read(area, "com.example.notes").resolverCandidate.editableHintScore, 11);
    const ElementId label = element(app.window, "AXStaticText", std::nullopt, {{"AXEditable", true}});
    const FocusCapabilityCandidate labelRecord = read(label, "com.example.notes").resolverCandidate;
    EXPECT_TRUE(labelRecord.isKnownReadOnlyRole);
    EXPECT_TRUE(labelRecord.hasStrongEditabilitySignal);
    EXPECT_EQ(labelRecord.editableHintScore, 10);
}

TEST_F(CandidateReadingTest, SecureFromTheFieldOrItsAncestors)
{
    const ElementId group = element(app.window, "AXGroup", std::nullopt, {{"AXTitle", "Password"}});
    const ElementId inner = element(group, "AXGroup");
    EXPECT_TRUE(read(field(inner, {100, 500, 300, 24}, "x", 1), "com.example.notes").isSecure);
    EXPECT_FALSE(read(field(app.window, {100, 500, 300, 24}, "x", 1), "com.example.notes").isSecure);
    const AXFocusCandidate secure = read(field(app.window, {100, 500, 300, 24}, "x", 1, Kind::secure), "b");
    EXPECT_TRUE(secure.isSecure);
    EXPECT_TRUE(secure.resolverCandidate.isSecure);
}

TEST_F(CandidateReadingTest, MessagesCaretMovesBelowTheAttachments)
{
    const Rect frame{100, 100, 400, 120};
    const Rect reported{120, 180, 2, 18};
    const std::string text = "\uFFFC\nhi";  // 4 UTF-16 units
    const auto messagesField = [&](std::string value, std::size_t caret) {
        const ElementId id = field(app.window, frame, std::move(value), caret);
        answers.answerBounds(id, {{{static_cast<std::int64_t>(caret), 0}, reported}});
        return id;
    };

    // Without a view to measure: down to the field's bottom.
    const ElementId bare = messagesField(text, 4);
    AXFocusCandidate candidate = read(bare, "com.apple.MobileSMS");
    EXPECT_EQ(candidate.caretRect, (Rect{120, 100, 2, 18}));
    EXPECT_EQ(candidate.caretQuality, estimated);

    // An attachment view 60 points tall inside the field: by its height.
    element(bare, "AXImage", Rect{110, 150, 200, 60});
    candidate = read(bare, "com.apple.MobileSMS");
    EXPECT_EQ(candidate.caretRect, (Rect{120, 120, 2, 18}));
    EXPECT_EQ(candidate.caretQuality, estimated);

    // Text after the caret, another application, or text that is not attachments and a line:
    // the caret stands.
    const ElementId trailing = messagesField(text + " there", 4);
    element(trailing, "AXImage", Rect{110, 150, 200, 60});
    EXPECT_EQ(read(trailing, "com.apple.MobileSMS").caretRect, reported);
    EXPECT_EQ(read(trailing, "com.apple.MobileSMS").caretQuality, exact);
    EXPECT_EQ(read(bare, "com.example.notes").caretRect, reported);
    EXPECT_EQ(read(messagesField("x\uFFFC\nhi", 5), "com.apple.MobileSMS").caretRect, reported);
}

TEST_F(CandidateReadingTest, CodeEditorAndApplicationCorrections)
{
    // A one-line editor field whose caret sits at its left edge after an empty last line: the
    // code editor correction handles it without a rectangle, so it stands, estimated.
    // In a group without a frame, so that the window does not widen the input frame.
    const ElementId group = element(app.window, "AXGroup");
    const Rect frame{100, 500, 300, 24};
    const ElementId editor = field(group, frame, "abc\n", 4, Kind::singleLine);
    answers.answerBounds(editor, {{{4, 0}, {100, 503, 2, 18}}});
    const AXFocusCandidate candidate = read(editor, "com.microsoft.VSCode");
    EXPECT_EQ(candidate.caretRect, (Rect{100, 503, 2, 18}));
    EXPECT_EQ(candidate.caretQuality, estimated);

    // Xcode's search field: the caret moves after the text in the 11-point font.
    const ElementId search = field(group, {100, 600, 400, 24}, "abc", 3, Kind::search);
    answers.answerBounds(search, {{{3, 0}, {105, 603, 2, 18}}});
    const AXFocusCandidate xcode = read(search, "com.apple.dt.Xcode");
    EXPECT_EQ(xcode.caretRect, (Rect{100 + 93 + 16.5, 612 - 9, 2, 18}));
    EXPECT_EQ(xcode.caretQuality, estimated);
}

}  // namespace
}  // namespace quillora
