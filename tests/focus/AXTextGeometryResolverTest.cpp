#include "focus/AXTextGeometryResolver.h"
#include "focus/AccessibilityElementAccess.h"

#include "support/GeometryPrinting.h"
#include "support/ScriptedCaretAnswers.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

void PrintTo(const CaretGeometry& caret, std::ostream* out)
{
    *out << "{";
    foundation::PrintTo(caret.rect, out);
    *out << " " << toRawValue(caret.quality);
    if (caret.observedCharWidth) {
        *out << " width " << *caret.observedCharWidth;
    }
    *out << "}";
}

namespace {

using foundation::Rect;
using platform::AccessibilityRange;
using platform::Font;
using ElementId = platform::SimulatedDesktop::ElementId;
using Outcome = CodeEditorCaretEstimate::Outcome;

using CaretGeometryQuality::derived;
using CaretGeometryQuality::estimated;
using CaretGeometryQuality::exact;

CaretGeometry caretOf(Rect rect, CaretGeometryQuality quality, std::optional<double> width = std::nullopt)
{
    return {rect, quality, width};
}

// Geometry in screen space throughout (origin at the bottom left of the 1440 x 900 screen, y
// upward); the simulated elements report it in accessibility space, as providers do.
struct GeometryTest : ::testing::Test {
    ElementId element(ElementId parent, std::string role, std::optional<Rect> frame = std::nullopt)
    {
        return desktop.addElement(
            parent, {std::move(role), std::nullopt, frame ? std::optional(answers.flipped(*frame)) : std::nullopt, {}});
    }
    ElementId run(ElementId parent, std::string text, Rect frame)
    {
        const ElementId id = element(parent, "AXStaticText", frame);
        desktop.setAttribute(id, "AXValue", std::move(text));
        return id;
    }
    // A chain of groups below `parent`, `levels` deep; answers the deepest.
    ElementId groups(ElementId parent, int levels)
    {
        for (int level = 0; level < levels; ++level) {
            parent = element(parent, "AXGroup");
        }
        return parent;
    }
    // An element with an empty selection at `location` whose bounds are `caret`.
    void giveCaretSelection(ElementId id, std::int64_t location, Rect caret)
    {
        desktop.setAttribute(id, "AXSelectedTextRange", AccessibilityRange{location, 0});
        answers.answerBounds(id, {{{location, 0}, caret}});
    }

    std::optional<CaretGeometry> caret(ElementId id, std::int64_t offset, std::optional<Rect> fieldFrame,
                                       std::optional<std::string> text, bool rangeBounds = true,
                                       bool frame = false) const
    {
        return resolver.caretRect(services, fixture.handle(id), offset, rangeBounds, frame, fieldFrame, text);
    }
    std::vector<std::string> runTexts(ElementId id) const
    {
        std::vector<std::string> texts;
        for (const StaticTextRun& found : resolver.collectStaticTextRuns(services, fixture.handle(id))) {
            texts.push_back(found.text);
        }
        return texts;
    }

    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedDesktop& desktop = fixture.desktop;
    FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
    testing::SimulatedFieldBuilder builder{desktop};
    testing::ScriptedCaretAnswers answers{desktop, fixture.screens};
    testing::SimulatedFieldBuilder::Application notes = builder.application("Notes", "com.apple.Notes");
    // As the focus tracker builds it.
    AXTextGeometryResolver resolver{FocusGeometryTraversalPolicy::childTextRun()};
};

TEST_F(GeometryTest, CaretQuery)
{
    struct Scene {
        ElementId box;  // the element's parent
        ElementId element;
    };
    struct Case {
        std::string_view label;
        std::function<void(GeometryTest&, const Scene&)> setUp;
        std::optional<CaretGeometry> caret;
    };
    const auto bounds = [](std::vector<std::pair<AccessibilityRange, Rect>> answered) {
        return
            [answered](GeometryTest& test, const Scene& scene) { test.answers.answerBounds(scene.element, answered); };
    };
    // The field is (100, 100, 300, 30) and the caret at offset 5.
    const std::vector<Case> cases = {
        {"caret bounds", bounds({{{5, 0}, {200, 105, 2, 20}}}), caretOf({200, 105, 2, 20}, exact)},
        {"null caret bounds", bounds({{{5, 0}, {std::nan(""), std::nan(""), 2, 20}}}), std::nullopt},
        {"caret bounds that are the field", bounds({{{5, 0}, {101, 99, 298, 32}}}), std::nullopt},
        {"caret bounds half as wide, 40 % as tall", bounds({{{5, 0}, {150, 105, 150, 12}}}), std::nullopt},
        {"centre 50 points right of the field", bounds({{{5, 0}, {449, 105, 2, 20}}}),
         caretOf({449, 105, 2, 20}, exact)},
        {"centre 100 points right of the field", bounds({{{5, 0}, {499, 105, 2, 20}}}), std::nullopt},
        {"centre 85 points right of the field", bounds({{{5, 0}, {484, 105, 2, 20}}}), std::nullopt},
        {"zero-width caret bounds", bounds({{{5, 0}, {200, 105, 0, 20}}, {{4, 1}, {190, 105, 10, 20}}}),
         caretOf({200, 105, 2, 20}, derived)},
        {"marker selection",
         [](GeometryTest& test, const Scene& scene) {
             test.answers.answerMarkerBounds(scene.element, {210, 105, 2, 20});
         },
         caretOf({210, 105, 2, 20}, exact)},
        {"an ancestor's marker selection",
         [](GeometryTest& test, const Scene& scene) {
             test.answers.answerMarkerBounds(scene.box, {210, 105, 2, 20});
         },
         caretOf({210, 105, 2, 20}, exact)},
        {"a descendant's empty selection",
         [](GeometryTest& test, const Scene& scene) {
             test.giveCaretSelection(test.element(scene.element, "AXTextArea"), 2, {220, 105, 2, 20});
         },
         caretOf({220, 105, 2, 20}, exact)},
        {"the deepest descendant's selection",
         [](GeometryTest& test, const Scene& scene) {
             const ElementId child = test.element(scene.element, "AXTextArea");
             test.giveCaretSelection(child, 2, {220, 105, 2, 20});
             test.giveCaretSelection(test.element(child, "AXTextArea"), 1, {230, 105, 2, 20});
             test.giveCaretSelection(test.element(scene.element, "AXTextArea"), 1, {240, 105, 2, 20});
         },
         caretOf({230, 105, 2, 20}, exact)},
        {"a descendant's selection that is not empty",
         [](GeometryTest& test, const Scene& scene) {
             const ElementId child = test.element(scene.element, "AXTextArea");
             test.desktop.setAttribute(child, "AXSelectedTextRange", AccessibilityRange{2, 1});
             test.answers.answerBounds(child, {{{2, 1}, {220, 105, 8, 20}}, {{2, 0}, {220, 105, 2, 20}}});
         },
         std::nullopt},
        {"the character before the caret", bounds({{{4, 1}, {190, 105, 10, 20}}}), caretOf({200, 105, 2, 20}, derived)},
    };
    for (const Case& row : cases) {
        const ElementId box = element(notes.window, "AXGroup");
        const Scene scene{box, element(box, "AXTextArea", Rect{100, 100, 300, 30})};
        row.setUp(*this, scene);
        EXPECT_EQ(caret(scene.element, 5, Rect{100, 100, 300, 30}, "Hello world"), row.caret) << row.label;
    }
}

TEST_F(GeometryTest, SimulatedProviders)
{
    // A field with "Hello world" and the caret after "Hello", read as the candidate reader does.
    struct Case {
        std::string_view label;
        platform::SimulatedProviderBehaviours behaviours;
        CaretGeometryQuality quality;
        bool atTheCaret;  // else an estimate from the frame
    };
    const std::vector<Case> cases = {
        {"empty-range bounds", {}, exact, true},
        {"bounds in device pixels", {.devicePixelScale = 2}, exact, true},
        {"a marker selection", {.caretOnlyThroughTextMarkers = true}, exact, true},
        {"zero-width bounds", {.zeroWidthCaretBounds = true}, derived, true},
        {"bounds that are the field", {.boundsAreWholeField = true}, estimated, false},
        {"bounds far away", {.boundsOffset = {600, 400}}, estimated, false},
        {"no range bounds", {.noRangeBounds = true}, estimated, false},
    };
    for (const Case& row : cases) {
        const ElementId id = builder.textField(notes.window, {.text = "Hello world", .selection = {{5, 0}}});
        desktop.setProviderBehaviours(id, row.behaviours);
        const auto element = fixture.handle(id);
        const auto parameterized = axParameterizedAttributeNames(fixture.accessibility, element);
        const bool rangeBounds = std::ranges::find(parameterized, "AXBoundsForRange") != parameterized.end();
        const auto found = resolver.caretRect(services, element, 5, rangeBounds, true,
                                              AXTextGeometryResolver::elementFrame(services, element),
                                              axStringAttribute(fixture.accessibility, "AXValue", element));
        ASSERT_TRUE(found) << row.label;
        EXPECT_EQ(found->quality, row.quality) << row.label;
        const Rect caretBounds = answers.flipped(*desktop.layout(id).bounds(5, 0));
        if (row.atTheCaret) {
            EXPECT_EQ(found->rect, (Rect{caretBounds.x, caretBounds.y, 2, caretBounds.height})) << row.label;
        }
    }
}

TEST_F(GeometryTest, TheCharacterBeforeTheCaret)
{
    struct Case {
        std::string_view label;
        std::optional<Rect> field;
        Rect previous;  // the bounds of the character before the caret
        std::int64_t offset = 5;
        std::optional<std::string> text = "Hello world";
        bool textRuns = false;  // the element holds a run 18 points tall
        std::optional<Rect> caret;
    };
    const Rect wide{100, 100, 300, 30};
    const Rect narrow{100, 100, 200, 30};
    const std::vector<Case> cases = {
        {.label = "70 points wide in a 200-point field",
         .field = narrow,
         .previous = {150, 105, 70, 20},
         .caret = Rect{220, 105, 2, 20}},
        {.label = "71 points wide in a 200-point field", .field = narrow, .previous = {150, 105, 71, 20}},
        {.label = "80 points wide without a field", .previous = {150, 105, 80, 20}, .caret = Rect{230, 105, 2, 20}},
        {.label = "81 points wide without a field", .previous = {150, 105, 81, 20}},
        {.label = "ending at the field's edge after text", .field = wide, .previous = {90, 105, 10, 20}},
        {.label = "ending at the field's edge after one unit",
         .field = wide,
         .previous = {90, 105, 10, 20},
         .offset = 1,
         .caret = Rect{100, 105, 2, 20}},
        {.label = "much taller than the text runs",
         .field = wide,
         .previous = {150, 90, 10, 60},
         .text = std::nullopt,
         .textRuns = true},
        {.label = "as tall without text runs",
         .field = wide,
         .previous = {150, 90, 10, 60},
         .text = std::nullopt,
         .caret = Rect{160, 90, 2, 60}},
    };
    for (const Case& row : cases) {
        const ElementId id = element(notes.window, "AXTextArea");
        answers.answerBounds(id, {{{row.offset - 1, 1}, row.previous}});
        if (row.textRuns) {
            run(id, "Hello", {100, 105, 60, 18});
        }
        const auto found = caret(id, row.offset, row.field, row.text);
        EXPECT_EQ(found ? std::optional(found->rect) : std::nullopt, row.caret) << row.label;
        if (found) {
            EXPECT_EQ(found->quality, derived) << row.label;
        }
    }

    // At offset 0 the step asks nothing.
    const ElementId id = element(notes.window, "AXTextArea");
    answers.answerBounds(id, {{{0, 1}, {90, 105, 10, 20}}});
    fixture.accessibility.resetRequestCounts();
    EXPECT_EQ(caret(id, 0, Rect{100, 100, 300, 30}, "Hello"), std::nullopt);
    EXPECT_EQ(
        fixture.accessibility.requestCount(id, platform::SimulatedAccessibility::Request::parameterizedAttributeValue),
        1U);  // only the bounds at the caret
}

TEST_F(GeometryTest, TextRuns)
{
    // Two lines: "Hello," (6 units in 60 points) over "world" (5 units in 50 points).
    const ElementId area = element(notes.window, "AXTextArea", Rect{100, 470, 300, 60});
    run(area, "world", {100, 478, 50, 20});
    run(area, "Hello,", {100, 500, 60, 20});
    const std::string text = "Hello,\nworld\n\n";
    struct Case {
        std::int64_t offset;
        std::optional<CaretGeometry> caret;
    };
    const std::vector<Case> cases = {
        {3, CaretGeometry{{130, 500, 2, 20}, derived, 10}},
        {11, CaretGeometry{{150, 478, 2, 20}, derived, 10}},
        {13, CaretGeometry{{150, 478, 2, 20}, derived, 10}},
        {14, std::nullopt},
        {15, std::nullopt},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(resolver.caretRectFromStaticTextRuns(services, fixture.handle(area), row.offset, text), row.caret)
            << row.offset;
    }
    // Through the caret query, when nothing better is reported.
    EXPECT_EQ(caret(area, 3, Rect{100, 470, 300, 60}, text), (CaretGeometry{{130, 500, 2, 20}, derived, 10}));

    // Interpolated by position in a run that fits its frame.
    const ElementId four = element(notes.window, "AXTextArea");
    run(four, "abcd", {100, 300, 40, 20});
    EXPECT_EQ(resolver.caretRectFromStaticTextRuns(services, fixture.handle(four), 2, "abcd"),
              (CaretGeometry{{120, 300, 2, 20}, derived, 10}));

    // Under 5 points per unit: no observed width.
    const ElementId narrow = element(notes.window, "AXTextArea");
    run(narrow, "abcdefghij", {100, 300, 40, 8});
    EXPECT_EQ(resolver.caretRectFromStaticTextRuns(services, fixture.handle(narrow), 5, "abcdefghij"),
              (CaretGeometry{{120, 300, 2, 8}, derived, std::nullopt}));

    // A run that does not fit its frame places the caret after the run's character before it.
    const ElementId squeezed = element(notes.window, "AXTextArea");
    answers.answerBounds(run(squeezed, "Hello world", {100, 300, 30, 20}), {{{2, 1}, {120, 300, 8, 20}}});
    EXPECT_EQ(resolver.caretRectFromStaticTextRuns(services, fixture.handle(squeezed), 3, "Hello world"),
              (CaretGeometry{{128, 300, 2, 20}, derived, std::nullopt}));
    EXPECT_EQ(resolver.caretRectFromStaticTextRuns(services, fixture.handle(squeezed), 0, "Hello world"), std::nullopt);
}

TEST_F(GeometryTest, RunsInReadingOrder)
{
    const ElementId area = element(notes.window, "AXTextArea");
    run(area, "B", {200, 500, 50, 20});
    run(area, "C", {50, 460, 50, 20});
    run(area, "A", {100, 503, 50, 20});  // centres 3 points apart: the same line
    const ElementId nested = element(area, "AXGroup");
    run(nested, "D", {60, 440, 50, 20});
    element(area, "AXStaticText", Rect{0, 0, 10, 10});  // no text: no run
    run(area, "E", {10, 10, 0, 10});  // no area: no run
    EXPECT_EQ(runTexts(area), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(GeometryTest, FrameEstimates)
{
    fixture.measurer.setMetrics(Font::system(15), {12, -3, 0, 18.3});  // rounds up to 19
    struct Case {
        std::string_view label;
        Rect frame;
        std::optional<std::string> text;
        std::int64_t offset;
        Rect caret;
    };
    const std::vector<Case> cases = {
        {"no geometry text", {100, 100, 300, 30}, std::nullopt, 0, {100, 100, 300, 30}},
        {"a frame 10 points wide", {100, 100, 10, 30}, "Hello", 5, {100, 100, 10, 30}},
        {"third line of a tall frame", {100, 100, 300, 120}, "one\ntwo\nth", 10, {115, 163, 2, 19}},
        {"a CR LF counts once", {100, 100, 300, 120}, "one\r\ntwo", 8, {122.5, 182, 2, 19}},
        {"one line, centred", {100, 100, 300, 30}, "Hello", 5, {137.5, 105.5, 2, 19}},
        {"one line in a tall frame, at the top", {100, 100, 300, 120}, "Hello", 5, {137.5, 201, 2, 19}},
        {"past the text", {100, 100, 300, 30}, "Hello", 50, {137.5, 105.5, 2, 19}},
        {"x within the frame", {100, 100, 30, 30}, "Hello", 5, {130, 105.5, 2, 19}},
    };
    for (const Case& row : cases) {
        const ElementId id = element(notes.window, "AXTextArea", row.frame);
        EXPECT_EQ(caret(id, row.offset, row.frame, row.text, false, true),
                  (CaretGeometry{row.caret, estimated, std::nullopt}))
            << row.label;
    }

    // The line height follows the font's bounding height, 19 or rounded up to it.
    fixture.measurer.setMetrics(Font::system(15), {12, -3, 0, 19});
    const Rect tall{100, 100, 300, 120};
    EXPECT_EQ(AXTextGeometryResolver::estimatedLineRect(fixture.measurer, tall, "a\nb\nc", 4),
              (Rect{100, 220 - 57, 300, 19}));
    // A caret x never runs more than 13.3 points per unit.
    fixture.measurer.setCharacterAdvance(Font::system(15), 20);
    EXPECT_EQ(AXTextGeometryResolver::estimatedCaretX(fixture.measurer, tall, "Hello", 5), 100 + 13.3 * 5);
    // Without a frame attribute there is no estimate.
    EXPECT_EQ(caret(element(notes.window, "AXTextArea"), 0, std::nullopt, "Hi", false, true), std::nullopt);
}

TEST_F(GeometryTest, WholeFieldBounds)
{
    const Rect field{100, 100, 300, 30};
    const Rect tallField{100, 100, 300, 40};
    struct Case {
        std::string_view label;
        Rect bounds;
        std::optional<Rect> field;
        bool wholeField;
    };
    const std::vector<Case> cases = {
        {"the field within 3 points", {103, 97, 297, 33}, field, true},
        {"a caret at the field's origin", {101, 101, 2, 20}, field, false},
        {"most of it from its origin", {101, 101, 260, 23}, field, true},
        {"half its width, 40 % of its height", {200, 110, 150, 12}, field, true},
        {"half its width, less height", {200, 110, 150, 11}, field, false},
        {"65 % of a tall field's height", {300, 105, 2, 26}, tallField, true},
        {"a caret", {300, 105, 2, 25}, tallField, false},
        {"without a field", {100, 100, 300, 30}, std::nullopt, false},
        {"empty bounds", {100, 100, 0, 30}, field, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(AXTextGeometryResolver::boundsLookLikeWholeField(row.bounds, row.field), row.wholeField) << row.label;
    }

    const ElementId id = element(notes.window, "AXTextArea", field);
    EXPECT_EQ(AXTextGeometryResolver::elementFrame(services, fixture.handle(id)), field);
    desktop.setFrame(id, {100, 100, 0, 30});
    EXPECT_EQ(AXTextGeometryResolver::elementFrame(services, fixture.handle(id)), std::nullopt);
}

TEST_F(GeometryTest, CodeEditorCorrection)
{
    const Rect field{100, 100, 400, 24};
    const Rect atEdge{101, 102, 2, 20};
    struct Case {
        std::string_view label;
        std::optional<std::string> bundle;
        std::string text;
        std::optional<Rect> field;
        Rect caret;
        CodeEditorCaretEstimate answer;
    };
    // The monospaced 15-point font advances 9 points.
    const std::vector<Case> cases = {
        {"Visual Studio Code",
         "com.microsoft.VSCode",
         "let x = 1\nabcdefghi",
         field,
         atEdge,
         {Outcome::corrected, {181, 102, 2, 20}}},
        {"its preview",
         "com.microsoft.VSCodeInsiders",
         "abcdefghi",
         field,
         atEdge,
         {Outcome::corrected, {181, 102, 2, 20}}},
        {"Cursor",
         "com.todesktop.230313mzl4w4u92",
         "abcdefghi",
         field,
         atEdge,
         {Outcome::corrected, {181, 102, 2, 20}}},
        {"a short caret grows to 18 points",
         "com.microsoft.VSCode",
         "abcdefghi",
         field,
         {101, 102, 2, 10},
         {Outcome::corrected, {181, 102, 2, 18}}},
        {"clamped to the field's right edge",
         "com.microsoft.VSCode",
         std::string(50, 'x'),
         field,
         atEdge,
         {Outcome::corrected, {500, 102, 2, 20}}},
        {"16 points right or less", "com.microsoft.VSCode", "a", field, atEdge, {Outcome::handledWithoutRectangle, {}}},
        {"an empty last line", "com.microsoft.VSCode", "abc\n", field, atEdge, {Outcome::handledWithoutRectangle, {}}},
        {"another application", "com.apple.TextEdit", "abcdefghi", field, atEdge, {}},
        {"no application", std::nullopt, "abcdefghi", field, atEdge, {}},
        {"no field frame", "com.microsoft.VSCode", "abcdefghi", std::nullopt, atEdge, {}},
        {"a field 45 points tall", "com.microsoft.VSCode", "abcdefghi", Rect{100, 100, 400, 45}, atEdge, {}},
        {"a caret away from the edge", "com.microsoft.VSCode", "abcdefghi", field, {107, 102, 2, 20}, {}},
        {"a caret 9 points wide", "com.microsoft.VSCode", "abcdefghi", field, {101, 102, 9, 20}, {}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(monospacedCodeEditorCaretEstimate(fixture.measurer, row.bundle, row.text, row.field, row.caret),
                  row.answer)
            << row.label;
    }
}

TEST_F(GeometryTest, TextRunWalkLimits)
{
    // Depth: a run 7 levels down is found, one 8 levels down is not.
    const ElementId deep = element(notes.window, "AXTextArea");
    const ElementId sixth = groups(deep, 6);
    run(sixth, "seventh", {100, 500, 70, 20});
    run(element(sixth, "AXGroup"), "eighth", {100, 470, 60, 20});
    EXPECT_EQ(runTexts(deep), (std::vector<std::string>{"seventh"}));

    // Count: 160 of 200 runs.
    const ElementId many = element(notes.window, "AXTextArea");
    for (int index = 0; index < 200; ++index) {
        run(many, "r" + std::to_string(index), {100.0 + 5 * index, 500, 4, 20});
    }
    const auto counted = runTexts(many);
    ASSERT_EQ(counted.size(), 160U);
    EXPECT_EQ(counted.back(), "r159");

    // Time: once more than 5 ms have passed since the walk began it ends with the runs found
    // so far (here the third run, whose reads take the time), and the caret is placed in them.
    const ElementId slow = element(notes.window, "AXTextArea");
    std::vector<ElementId> slowRuns;
    std::vector<std::string> texts;
    std::string text;
    for (int index = 0; index < 10; ++index) {
        texts.push_back({static_cast<char>('a' + 2 * index), static_cast<char>('b' + 2 * index)});
        slowRuns.push_back(run(slow, texts.back(), {100.0 + 30 * index, 500, 20, 20}));
        text += texts.back();
    }
    EXPECT_EQ(runTexts(slow), texts);
    desktop.setRequestCost(slowRuns[2], 0.006);
    EXPECT_EQ(runTexts(slow), (std::vector<std::string>{"ab", "cd", "ef"}));
    EXPECT_EQ(resolver.caretRectFromStaticTextRuns(services, fixture.handle(slow), 1, text),
              (CaretGeometry{{110, 500, 2, 20}, derived, 10}));
    // Past the runs found, within the allowance of 2: the end of the last one found.
    EXPECT_EQ(resolver.caretRectFromStaticTextRuns(services, fixture.handle(slow), 8, text),
              (CaretGeometry{{180, 500, 2, 20}, derived, 10}));
    // Each collection has a budget of its own: a cheap walk after a slow one finds every run.
    desktop.setRequestCost(slowRuns[2], 0);
    EXPECT_EQ(runTexts(slow), texts);
}

TEST_F(GeometryTest, SelectionWalkLimits)
{
    const Rect field{100, 100, 300, 30};
    // Depth: a caret 10 levels down is found, also when every request is slow (the walk has no
    // time budget); one 11 levels down is not.
    const ElementId tenLevels = element(notes.window, "AXTextArea");
    giveCaretSelection(groups(tenLevels, 10), 0, {200, 105, 2, 20});
    const ElementId elevenLevels = element(notes.window, "AXTextArea");
    giveCaretSelection(groups(elevenLevels, 11), 0, {200, 105, 2, 20});
    desktop.setDefaultRequestCost(0.01);
    EXPECT_EQ(AXTextGeometryResolver::caretRectFromDescendantSelections(services, fixture.handle(tenLevels), field),
              (Rect{200, 105, 2, 20}));
    desktop.setDefaultRequestCost(0);
    EXPECT_EQ(AXTextGeometryResolver::caretRectFromDescendantSelections(services, fixture.handle(elevenLevels), field),
              std::nullopt);

    // Count: the 200th element is examined, the 201st is not.
    for (const int position : {200, 201}) {
        const ElementId wide = element(notes.window, "AXTextArea");
        for (int index = 1; index <= 201; ++index) {
            const ElementId child = element(wide, "AXGroup");
            if (index == position) {
                giveCaretSelection(child, 0, {200, 105, 2, 20});
            }
        }
        const auto found =
            AXTextGeometryResolver::caretRectFromDescendantSelections(services, fixture.handle(wide), field);
        EXPECT_EQ(found.has_value(), position == 200) << position;
    }
}

TEST_F(GeometryTest, AncestorWalkLimits)
{
    const Rect field{100, 100, 300, 30};
    // A chain of 13 ancestors above the element: the 12th is read, the 13th never.
    for (const int withMarker : {12, 13}) {
        std::vector<ElementId> chain = {element(notes.window, "AXGroup")};  // the 13th ancestor
        for (int level = 12; level >= 1; --level) {
            chain.push_back(element(chain.back(), "AXGroup"));
        }
        const ElementId field13 = element(chain.back(), "AXTextArea");
        answers.answerMarkerBounds(chain[static_cast<std::size_t>(13 - withMarker)], {200, 105, 2, 20});
        const auto found =
            AXTextGeometryResolver::caretRectFromAncestorTextMarkers(services, fixture.handle(field13), field);
        EXPECT_EQ(found.has_value(), withMarker == 12) << withMarker;
    }

    // A parent chain that comes back to an element ends the walk before the grandparent.
    const ElementId grandparent = element(notes.window, "AXGroup");
    answers.answerMarkerBounds(grandparent, {200, 105, 2, 20});
    const ElementId parent = element(grandparent, "AXGroup");
    const ElementId child = element(parent, "AXTextArea");
    EXPECT_EQ(AXTextGeometryResolver::caretRectFromAncestorTextMarkers(services, fixture.handle(child), field),
              (Rect{200, 105, 2, 20}));
    desktop.setAttribute(parent, "AXParent", fixture.handle(child));
    EXPECT_EQ(AXTextGeometryResolver::caretRectFromAncestorTextMarkers(services, fixture.handle(child), field),
              std::nullopt);
}

}  // namespace
}  // namespace quillora
