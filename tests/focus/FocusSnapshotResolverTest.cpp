#include "focus/FocusSnapshotResolver.h"

#include "focus/AccessibilityElementAccess.h"
#include "focus/CaretSource.h"
#include "support/FocusSnapshotForms.h"
#include "support/GeometryPrinting.h"
#include "support/ScriptedCaretAnswers.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/SimulatedFieldBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using platform::AccessibilityRange;
using platform::AccessibilityURL;
using Requirement = FocusCapabilityRequirement;
using ElementId = platform::SimulatedDesktop::ElementId;
using Kind = platform::SimulatedTextFieldKind;
using CaretGeometryQuality::derived;
using CaretGeometryQuality::estimated;
using CaretGeometryQuality::exact;

platform::RunningApplication running(std::optional<std::string> name, std::optional<std::string> bundle,
                                     platform::ProcessIdentifier process)
{
    platform::RunningApplication application;
    application.localizedName = std::move(name);
    application.bundleIdentifier = std::move(bundle);
    application.processIdentifier = process;
    return application;
}

// Screen space throughout (origin at the bottom left of the 1440 x 900 screen, y upward); the
// simulated elements report accessibility space. The resolver is built as the focus tracking
// model builds it: text runs within 7 levels, 160 elements and 5 ms, the deep caret search
// within 8 levels, 120 elements and 6 ms, and an empty field style cache.
struct ResolverTest : ::testing::Test {
    ElementId element(ElementId parent, std::string role, std::optional<Rect> frame = std::nullopt,
                      platform::AccessibilityDictionary attributes = {})
    {
        return desktop.addElement(parent, {std::move(role), std::nullopt,
                                           frame ? std::optional(answers.flipped(*frame)) : std::nullopt,
                                           std::move(attributes)});
    }
    ElementId field(ElementId parent, Rect frame, std::string text, std::pair<std::size_t, std::size_t> selection,
                    Kind kind = Kind::multiLine)
    {
        return builder.textField(parent, {.kind = kind,
                                          .frame = answers.flipped(frame),
                                          .text = std::move(text),
                                          .selection = selection,
                                          .focused = false});
    }
    // A text area that exposes only its value, selection, frame and editable flag (no range
    // reads): its caret is estimated from the frame.
    ElementId plainTextArea(ElementId parent, Rect frame, std::string value, AccessibilityRange selection)
    {
        return element(parent, "AXTextArea", frame,
                       {{"AXValue", std::move(value)}, {"AXSelectedTextRange", selection}, {"AXEditable", true}});
    }
    std::string identity(ElementId id) { return axElementIdentifier(fixture.accessibility, fixture.handle(id)); }
    FocusSnapshot resolve(ElementId focused, std::optional<platform::RunningApplication> application = std::nullopt)
    {
        desktop.focus(focused);
        const platform::RunningApplication frontmost =
            application.value_or(running(app.name, app.bundle, app.ids.process));
        FocusSnapshot snapshot = resolver.resolve(services, fixture.handle(focused), frontmost, 42);
        EXPECT_TRUE(testing::isFocusSnapshotForm(snapshot));
        return snapshot;
    }
    std::optional<CaretGeometry> deep(ElementId start, std::optional<Rect> frame = std::nullopt)
    {
        FocusSnapshotAXReadCache cache(fixture.accessibility);
        return resolver.caretGeometry(services, fixture.handle(start), frame, cache);
    }

    struct App {
        std::string name;
        std::string bundle;
        testing::SimulatedFieldBuilder::Application ids;
    };
    App launch(std::string name, std::string bundle) { return {name, bundle, builder.application(name, bundle)}; }

    testing::SimulatedDesktopFixture fixture;
    platform::SimulatedDesktop& desktop = fixture.desktop;
    FocusPlatformServices services{fixture.accessibility, fixture.screens, fixture.measurer};
    testing::SimulatedFieldBuilder builder{desktop};
    testing::ScriptedCaretAnswers answers{desktop, fixture.screens};
    App app = launch("Safari", "com.apple.Safari");
    FocusSnapshotResolver resolver{
        .geometryResolver =
            AXTextGeometryResolver{{.maxDepth = 7, .maxVisitedNodes = 160, .maxElapsedMilliseconds = 5}},
        .deepGeometryPolicy = {.maxDepth = 8, .maxVisitedNodes = 120, .maxElapsedMilliseconds = 6},
        .fieldStyleCache = std::make_shared<FieldStyleCache>(),
    };
};

TEST_F(ResolverTest, AFocusedWebContainerResolvesToItsField)
{
    const ElementId page =
        builder.webArea(app.ids.window, "https://www.Example.com/a", answers.flipped({0, 100, 1000, 600}));
    const ElementId group = element(page, "AXGroup");
    const ElementId search = field(group, {100, 600, 300, 24}, "find me", {7, 0}, Kind::search);
    fixture.measurer.addFont("Helvetica");

    const FocusSnapshot snapshot = resolve(page);
    EXPECT_TRUE(snapshot.capability.isSupported());
    ASSERT_TRUE(snapshot.context && snapshot.inspection);
    const FocusedInputSnapshot& context = *snapshot.context;
    EXPECT_EQ(context.elementIdentifier, "com.apple.Safari-" + identity(search));
    EXPECT_EQ(context.role, "AXTextField");
    EXPECT_EQ(context.subrole, "AXSearchField");
    EXPECT_EQ(context.precedingText, "find me");
    EXPECT_EQ(context.selection, (CharacterRange{7, 0}));
    EXPECT_EQ(context.caretSource, "exact primary");
    EXPECT_EQ(context.webContext, (FocusedWebContext{"example.com", FocusedWebContext::Surface::unknown}));
    EXPECT_TRUE(context.isWebContent);
    EXPECT_EQ(context.axFontPointSize, 13);
    EXPECT_EQ(context.focusChangeSequence, 42U);
    EXPECT_EQ(context.applicationName, "Safari");
    EXPECT_EQ(context.processIdentifier, app.ids.process);

    const FocusInspectionSnapshot expected{
        .focusedElementIdentifier = "com.apple.Safari-" + identity(page),
        .focusedRole = "AXWebArea",
        .resolvedElementIdentifier = context.elementIdentifier,
        .resolvedRole = "AXTextField",
        .resolvedSubrole = "AXSearchField",
    };
    EXPECT_EQ(*snapshot.inspection, expected);
}

// The resolution takes the first candidate with every capability, the focused element first: a
// focused field that has them all is taken without reading the fields around it, which each
// poll would read in vain; one that lacks a capability has them read.
TEST_F(ResolverTest, AFocusedFieldWithEveryCapabilityLeavesTheFieldsAroundItUnread)
{
    const ElementId form = element(app.ids.window, "AXGroup");
    const ElementId name = field(form, {100, 500, 300, 24}, "Ada", {3, 0}, Kind::singleLine);
    const ElementId notes = field(form, {100, 400, 300, 80}, "Some notes", {4, 0});
    fixture.accessibility.resetRequestCounts();
    FocusSnapshot snapshot = resolve(name);
    ASSERT_TRUE(snapshot.context);
    EXPECT_EQ(snapshot.context->elementIdentifier, "com.apple.Safari-" + identity(name));
    EXPECT_EQ(snapshot.context->precedingText, "Ada");
    EXPECT_EQ(fixture.accessibility.requestCount(notes), 0U);

    // A focused group with nothing to edit: the field below it is found and read.
    const ElementId box = element(app.ids.window, "AXGroup");
    const ElementId inner = field(box, {100, 300, 300, 24}, "Inside", {6, 0}, Kind::singleLine);
    snapshot = resolve(box);
    ASSERT_TRUE(snapshot.context);
    EXPECT_EQ(snapshot.context->elementIdentifier, "com.apple.Safari-" + identity(inner));
    EXPECT_GT(fixture.accessibility.requestCount(inner), 0U);
}

TEST_F(ResolverTest, Verdicts)
{
    // A focused element exposing nothing is still the chosen candidate.
    const ElementId nothing = element(app.ids.window, "AXGroup");
    FocusSnapshot snapshot = resolve(nothing);
    EXPECT_EQ(snapshot.capability, FocusCapability::unsupported("Missing text value."));
    EXPECT_EQ(snapshot.context, std::nullopt);
    EXPECT_EQ(snapshot.inspection->resolvedElementIdentifier, "com.apple.Safari-" + identity(nothing));
    EXPECT_EQ(snapshot.inspection->missingCapabilities,
              (std::vector{Requirement::textValue, Requirement::selectionRange, Requirement::caretBounds,
                           Requirement::editableTarget}));

    // Three selected characters, a password field.
    snapshot = resolve(field(app.ids.window, {100, 500, 300, 40}, "Hello world", {2, 3}));
    EXPECT_EQ(snapshot.capability, FocusCapability::blocked("Text is currently selected."));
    EXPECT_EQ(snapshot.context->selection, (CharacterRange{2, 3}));
    snapshot = resolve(field(app.ids.window, {100, 400, 300, 24}, "hunter2", {7, 0}, Kind::secure));
    EXPECT_EQ(snapshot.capability, FocusCapability::blocked("Secure text input is active."));
    EXPECT_TRUE(snapshot.context->isSecure);

    // The selection against the field's value.
    struct Case {
        AccessibilityRange selection;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases = {
        {{5, 0}, std::nullopt},
        {{6, 0}, "Selection range exceeds the current field value."},
        {{-1, 0}, "Selection range is invalid."},
        {{0, -1}, "Selection range is invalid."},
        {{5, 2}, "Text is currently selected."},
    };
    for (const Case& entry : cases) {
        snapshot = resolve(plainTextArea(app.ids.window, {100, 300, 300, 40}, "Hello", entry.selection));
        if (!entry.refusal) {
            EXPECT_TRUE(snapshot.capability.isSupported()) << entry.selection.location;
            EXPECT_EQ(snapshot.context->caretSource, "estimated primary-fallback");
        } else {
            EXPECT_EQ(snapshot.capability.reason(), *entry.refusal) << entry.selection.location;
        }
    }

    // An application without a bundle identifier.
    const ElementId plain = field(app.ids.window, {100, 200, 300, 24}, "x", {1, 0});
    snapshot = resolve(plain, running(std::nullopt, std::nullopt, app.ids.process));
    EXPECT_EQ(snapshot.bundleIdentifier, "unknown.bundle");
    EXPECT_EQ(snapshot.applicationName, "Unknown");
    EXPECT_EQ(snapshot.context->elementIdentifier, "unknown.bundle-" + identity(plain));
    EXPECT_EQ(snapshot.inspection->focusedElementIdentifier, "unknown.bundle-" + identity(plain));
}

TEST_F(ResolverTest, CaretSources)
{
    // Exact and derived carets of the chosen candidate stand.
    const ElementId plainField = field(app.ids.window, {100, 500, 300, 40}, "Hello", {5, 0});
    EXPECT_EQ(resolve(plainField).context->caretSource, "exact primary");
    desktop.setProviderBehaviours(plainField, {.zeroWidthCaretBounds = true});
    FocusSnapshot snapshot = resolve(plainField);
    EXPECT_EQ(snapshot.context->caretSource, "derived primary");
    EXPECT_EQ(snapshot.context->caretQuality, derived);

    // A web field whose caret is only estimated; the page reports an exact caret on a span
    // outside the field: the focused page is searched when the field gives nothing.
    const ElementId page = element(app.ids.window, "AXWebArea", Rect{0, 100, 1000, 600},
                                   {{"AXURL", AccessibilityURL{"https://mail.google.com/"}}});
    const ElementId webField = plainTextArea(page, {100, 300, 400, 100}, "Hello", {5, 0});
    const ElementId span = element(page, "AXStaticText", Rect{100, 300, 400, 100});
    desktop.setAttribute(span, "AXSelectedTextRange", AccessibilityRange{0, 0});
    answers.answerBounds(span, {{{0, 0}, {160, 370, 2, 18}}});
    snapshot = resolve(page);
    EXPECT_EQ(snapshot.context->elementIdentifier, "com.apple.Safari-" + identity(webField));
    EXPECT_EQ(snapshot.context->caretSource, "exact deep");
    EXPECT_EQ(snapshot.context->caretRect, (Rect{160, 370, 2, 18}));
    EXPECT_EQ(snapshot.context->caretQuality, exact);
    EXPECT_EQ(snapshot.context->webContext->surface, FocusedWebContext::Surface::gmail);

    // Without the span's caret the estimate stands.
    desktop.setAttribute(span, "AXSelectedTextRange", AccessibilityRange{0, 2});
    snapshot = resolve(page);
    EXPECT_EQ(snapshot.context->caretSource, "estimated primary-fallback");
    EXPECT_EQ(snapshot.context->caretQuality, estimated);
}

TEST_F(ResolverTest, WebLineRepair)
{
    // The field reports its caret on the first line, though the text before it ends on the
    // third and holds a blank line: 15-point lines of 18 points, four of them down.
    const auto repaired = [&](Rect frame) {
        const ElementId page = element(app.ids.window, "AXWebArea", Rect{0, 100, 1000, 600},
                                       {{"AXURL", AccessibilityURL{"https://example.com/"}}});
        const ElementId id = field(page, frame, "ab\n\ncd", {6, 0});
        answers.answerBounds(id, {{{6, 0}, {frame.x + 16, frame.maxY() - 18, 2, 18}}});
        const FocusSnapshot snapshot = resolve(page);
        EXPECT_TRUE(snapshot.capability.isSupported()) << snapshot.capability.reason();
        return snapshot.context.value_or(FocusedInputSnapshot{});
    };
    const auto tall = repaired({100, 300, 400, 100});
    EXPECT_EQ(tall.caretSource, "web-line-repair");
    EXPECT_EQ(tall.caretRect, (Rect{0 + 0.98 * 15, 400 - 4 * 18, 2, 18}));  // the input frame is the page's width
    EXPECT_EQ(tall.caretQuality, estimated);

    // A field no taller than 1.5 lines is never repaired.
    const auto single = repaired({100, 500, 400, 27});
    EXPECT_EQ(single.caretSource, "exact primary");
}

TEST_F(ResolverTest, WebContentMarks)
{
    // The nearest web area counts within the element and 13 ancestors.
    const ElementId page =
        element(app.ids.window, "AXWebArea", std::nullopt, {{"AXURL", AccessibilityURL{"https://example.com/"}}});
    ElementId parent = page;
    for (int level = 0; level < 12; ++level) {
        parent = element(parent, "AXGroup");
    }
    const ElementId near = field(parent, {100, 500, 300, 24}, "x", {1, 0}, Kind::singleLine);
    const ElementId far = field(element(parent, "AXGroup"), {100, 500, 300, 24}, "x", {1, 0}, Kind::singleLine);
    EXPECT_EQ(resolve(near).context->webContext->domain, "example.com");
    FocusSnapshot snapshot = resolve(far);
    EXPECT_EQ(snapshot.context->webContext, std::nullopt);
    EXPECT_FALSE(snapshot.context->isWebContent);

    for (const char* mark : {"AXDOMIdentifier", "AXDOMClassList"}) {
        const ElementId marked = field(app.ids.window, {100, 500, 300, 24}, "x", {1, 0}, Kind::singleLine);
        desktop.setAttribute(marked, mark, "composer");
        snapshot = resolve(marked);
        EXPECT_TRUE(snapshot.context->isWebContent) << mark;
        EXPECT_EQ(snapshot.context->webContext, std::nullopt);
    }
}

TEST_F(ResolverTest, DeepCaretSearchPrefersExactThenDepth)
{
    // A chain of groups; `caret` gives the group at that depth a collapsed selection with an
    // exact answer, `derived` one whose caret comes from the character before it.
    const ElementId root = element(app.ids.window, "AXGroup");
    std::vector<ElementId> chain = {root};
    for (int depth = 1; depth <= 10; ++depth) {
        chain.push_back(element(chain.back(), "AXGroup"));
    }
    const auto exactAt = [&](int depth, double x) {
        desktop.setAttribute(chain[depth], "AXSelectedTextRange", AccessibilityRange{0, 0});
        answers.answerBounds(chain[depth], {{{0, 0}, {x, 500, 2, 18}}});
    };
    const auto derivedAt = [&](int depth, double x) {
        desktop.setAttribute(chain[depth], "AXSelectedTextRange", AccessibilityRange{1, 0});
        answers.answerBounds(chain[depth], {{{0, 1}, {x - 8, 500, 8, 18}}});
    };
    const auto estimatedAt = [&](int depth) {
        desktop.setAttribute(chain[depth], "AXSelectedTextRange", AccessibilityRange{0, 0});
        desktop.setFrame(chain[depth], answers.flipped({100, 500, 300, 24}));
    };

    estimatedAt(1);
    EXPECT_EQ(deep(root), std::nullopt);  // estimates are ignored
    derivedAt(2, 120);
    EXPECT_EQ(deep(root), (CaretGeometry{{120, 500, 2, 18}, derived, std::nullopt}));
    derivedAt(4, 140);
    EXPECT_EQ(deep(root)->rect.x, 140);  // deeper, equal quality
    exactAt(3, 130);
    EXPECT_EQ(deep(root), (CaretGeometry{{130, 500, 2, 18}, exact, std::nullopt}));  // exact over deeper derived
    exactAt(8, 180);
    EXPECT_EQ(deep(root)->rect.x, 180);
    exactAt(9, 190);  // below 8 levels
    EXPECT_EQ(deep(root)->rect.x, 180);
    // A second exact caret at the same depth, met later, does not replace the first.
    const ElementId sibling = element(chain[7], "AXGroup");
    desktop.setAttribute(sibling, "AXSelectedTextRange", AccessibilityRange{0, 0});
    answers.answerBounds(sibling, {{{0, 0}, {185, 500, 2, 18}}});
    EXPECT_EQ(deep(root)->rect.x, 180);
}

TEST_F(ResolverTest, DeepCaretSearchLimits)
{
    // Elements in breadth-first order: the root and its children. The 120th element is
    // examined, the 121st is not.
    const ElementId root = element(app.ids.window, "AXGroup");
    std::vector<ElementId> children;
    for (int index = 0; index < 130; ++index) {
        children.push_back(element(root, "AXGroup"));
    }
    const auto caretOn = [&](ElementId id) {
        desktop.setAttribute(id, "AXSelectedTextRange", AccessibilityRange{0, 0});
        answers.answerBounds(id, {{{0, 0}, {200, 500, 2, 18}}});
    };
    caretOn(children[119]);
    EXPECT_EQ(deep(root), std::nullopt);
    caretOn(children[118]);
    EXPECT_EQ(deep(root)->rect.x, 200);

    // Time: once more than 6 ms have passed on the uptime clock the search ends.
    desktop.setRequestCost(children[10], 0.0061);
    EXPECT_EQ(deep(root), std::nullopt);
    desktop.setRequestCost(children[10], 0.001);
    EXPECT_EQ(deep(root)->rect.x, 200);
}

TEST_F(ResolverTest, MailComposeBody)
{
    const App mail = launch("Mail", "com.apple.mail");
    const auto body = [&](std::optional<Rect> frame, platform::AccessibilityDictionary attributes) {
        attributes.emplace("AXDescription", " Message Body ");
        // Each in a group of its own, so that no other body is a candidate.
        const ElementId id = element(element(mail.ids.window, "AXGroup"), "AXWebArea", frame, std::move(attributes));
        element(id, "AXStaticText", std::nullopt, {{"AXValue", "Dear Ann,"}});
        element(id, "AXStaticText", std::nullopt, {{"AXValue", "Thanks 😀"}});
        return id;
    };
    const auto resolveIn = [&](const App& in, ElementId focused) {
        return resolve(focused, running(in.name, in.bundle, in.ids.process));
    };

    // No frame and no caret: at the origin, estimated; the caret after the emoji's two units.
    FocusSnapshot snapshot = resolveIn(mail, body(std::nullopt, {{"AXURL", AccessibilityURL{"about:blank"}}}));
    ASSERT_TRUE(snapshot.capability.isSupported());
    EXPECT_EQ(snapshot.context->precedingText, "Dear Ann,\nThanks 😀");
    EXPECT_EQ(snapshot.context->selection, (CharacterRange{19, 0}));
    EXPECT_EQ(snapshot.context->caretRect, (Rect{0, 0, 2, 18}));
    EXPECT_EQ(snapshot.context->caretSource, "mailComposeEstimated");
    EXPECT_EQ(snapshot.context->caretQuality, estimated);

    // With a frame the estimate comes from the text's lines.
    snapshot = resolveIn(mail, body(Rect{100, 100, 400, 300}, {}));
    EXPECT_EQ(snapshot.context->caretRect, (Rect{124 + 8 * 7.2, 400 - 50, 2, 18}));
    EXPECT_EQ(snapshot.context->inputFrameRect, (Rect{100, 100, 400, 300}));

    // A real page, or another application: not the compose body.
    const ElementId page = body(std::nullopt, {{"AXURL", AccessibilityURL{"https://example.com/"}}});
    EXPECT_FALSE(resolveIn(mail, page).capability.isSupported());
    EXPECT_FALSE(resolveIn(app, body(std::nullopt, {})).capability.isSupported());

    // A body whose text the regular path reads is left to it; empty, the hook takes it with its
    // caret as read.
    const ElementId composed =
        builder.textField(element(mail.ids.window, "AXGroup"), {.kind = Kind::multiLine,
                                                                .frame = answers.flipped({100, 500, 400, 200}),
                                                                .text = "Hi",
                                                                .attributes = {{"AXDescription", "message body"}},
                                                                .focused = false});
    EXPECT_EQ(resolveIn(mail, composed).context->caretSource, "exact primary");
    desktop.setText(composed, "");
    snapshot = resolveIn(mail, composed);
    EXPECT_TRUE(snapshot.capability.isSupported());
    EXPECT_EQ(snapshot.context->caretSource, "mailComposeAX");
    EXPECT_EQ(snapshot.context->caretQuality, exact);
}

}  // namespace
}  // namespace quillora
