#include "overlay/FocusDebugOverlayController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/VirtualTimeExecutor.h"
#include "overlay/BottomDebugStatusView.h"
#include "overlay/CaretDebugView.h"
#include "overlay/FieldOutlineDebugView.h"
#include "overlay/PanelDrawing.h"
#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/GeometryPrinting.h"

namespace quillora {
namespace {

using Kind = VisualContextStatus::Kind;
using Record = platform::InMemoryClickThroughPanels::Record;
using State = VisualContextStageDisplayState;
using foundation::Rect;

FocusSnapshot focusOn(std::string caretSource, Rect caret, std::optional<Rect> frame)
{
    FocusSnapshot snapshot{.applicationName = "Mail"};
    snapshot.context = FocusedInputSnapshot{
        .role = "AXTextArea", .caretRect = caret, .inputFrameRect = frame, .caretSource = std::move(caretSource)};
    return snapshot;
}

FocusPollingEvent poll(bool changed)
{
    return {.sequence = 7,
            .focusChangeSequence = 42,
            .didChangeFocusedInput = changed,
            .applicationName = "Mail",
            .capabilitySummary = "Supported",
            .durationMilliseconds = 3.42};
}

std::vector<std::string> textsOf(const PanelDrawing& drawing)
{
    std::vector<std::string> texts;
    for (const PanelDrawing::Text& text : drawing.texts()) {
        texts.push_back(text.text);
    }
    return texts;
}

std::optional<platform::Color> colourOf(const PanelDrawing& drawing, const std::string& text)
{
    for (const PanelDrawing::Text& drawn : drawing.texts()) {
        if (drawn.text == text) {
            return drawn.color;
        }
    }
    return std::nullopt;
}

struct FocusDebugOverlayControllerTest : ::testing::Test {
    platform::ScriptedTextMeasurer measurer;
    platform::InMemoryClickThroughPanels panels{measurer};
    platform::ScriptedScreens screens;
    FocusDebugOverlayController controller{panels, screens};

    // The panels in the order the controller made them; none before its first use.
    const Record* panelShowing(const std::type_info& content) const
    {
        for (const auto& record : panels.panels()) {
            if (!record->content) {
                continue;
            }
            const platform::PanelContent& shown = *record->content;
            if (typeid(shown) == content) {
                return record.get();
            }
        }
        return nullptr;
    }
    const Record& caret() const { return *panelShowing(typeid(CaretDebugView)); }
    const Record& card() const { return *panelShowing(typeid(BottomDebugStatusView)); }
    const BottomDebugStatusView& cardView() const
    {
        return dynamic_cast<const BottomDebugStatusView&>(*card().content);
    }
    PanelDrawing cardDrawing() { return cardView().drawing(measurer, {}); }
};

TEST_F(FocusDebugOverlayControllerTest, TheCaretMarkerIsColouredByHowSureItsSourceIs)
{
    const struct {
        const char* source;
        platform::Color colour;
    } cases[] = {
        {"exact primary", systemColors::green}, {"exact derived", systemColors::green},
        {"derived deep", systemColors::yellow}, {"estimated primary", systemColors::red},
        {"mailComposeAX", systemColors::red},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        controller.showFocus(focusOn(testCase.source, {100.4, 400.6, 2, 18}, Rect{90, 390, 400, 40}));
        const auto& view = dynamic_cast<const CaretDebugView&>(*caret().content);
        EXPECT_EQ(view.color, testCase.colour);
        EXPECT_EQ(view.caretHeight, 18);
        const PanelDrawing drawing = view.drawing(measurer, {});
        EXPECT_EQ(textsOf(drawing), std::vector<std::string>{std::string(testCase.source) + " | AXTextArea"});
        EXPECT_EQ(drawing.shapes().back().rect.height, 18) << "the bar is as tall as the caret";

        const foundation::Size size = view.idealSize(measurer);
        const Rect expected = Rect{99.4, 400.6, size.width, size.height}.integral();
        EXPECT_EQ(caret().frame, expected);
        EXPECT_TRUE(caret().isVisible);
    }
}

TEST_F(FocusDebugOverlayControllerTest, TheOutlineIsTheFieldGrownByTwoPointsAndNoneWithoutAField)
{
    controller.showFocus(focusOn("exact", {100, 400, 2, 18}, Rect{90.3, 390.6, 400, 40}));
    const Record& outline = *panelShowing(typeid(FieldOutlineDebugView));
    EXPECT_EQ(outline.frame, (Rect{88, 388, 405, 45}));
    EXPECT_TRUE(outline.isVisible);
    EXPECT_EQ(outline.content->idealSize(measurer), (foundation::Size{405, 45}));

    for (const std::optional<Rect>& frame : {std::optional<Rect>(), std::optional(Rect{90, 390, 0, 40})}) {
        controller.showFocus(focusOn("exact", {100, 400, 2, 18}, Rect{90, 390, 400, 40}));
        ASSERT_TRUE(outline.isVisible);
        controller.showFocus(focusOn("exact", {100, 400, 2, 18}, frame));
        EXPECT_FALSE(outline.isVisible);
        EXPECT_TRUE(caret().isVisible);
    }
}

TEST_F(FocusDebugOverlayControllerTest, LosingTheFieldHidesMarkerAndOutlineAndTheCardMovesToTheMainScreen)
{
    // A second screen right of the standard one, chosen as the main screen.
    screens.setScreens({platform::ScriptedScreens::standardScreen(), {{1440, 0, 1000, 800}, {1440, 0, 1000, 780}, 2}});
    screens.setMainScreenIndex(1);
    controller.showFocus(focusOn("exact", {100, 400, 2, 18}, Rect{90, 390, 400, 40}));
    controller.recordPollEvent(poll(true));
    EXPECT_NEAR(card().frame.midX(), 720, 1) << "on the caret's screen";

    controller.showFocus(FocusSnapshot{.applicationName = "Finder"});
    EXPECT_EQ(controller.latestCaretRect(), std::nullopt);
    EXPECT_FALSE(caret().isVisible);
    EXPECT_FALSE(panelShowing(typeid(FieldOutlineDebugView))->isVisible);
    EXPECT_TRUE(card().isVisible);
    controller.recordPollEvent(poll(false));
    EXPECT_NEAR(card().frame.midX(), 1940, 1);
    EXPECT_EQ(card().frame.y, 14);

    screens.setScreens({});
    controller.recordPollEvent(poll(false));
    EXPECT_NEAR(card().frame.midX(), 400, 1) << "no screen at all: 800 x 600";
}

TEST_F(FocusDebugOverlayControllerTest, TheCardAppearsWithTheFirstPollOrAStatusBesidesIdle)
{
    controller.recordVisualContextStatus(VisualContextStatus::idle(), std::nullopt);
    for (const auto& record : panels.panels()) {
        EXPECT_FALSE(record->isVisible);
    }
    controller.recordPollEvent(poll(false));
    EXPECT_TRUE(card().isVisible);
    EXPECT_EQ(cardView().pollEvent, poll(false));

    controller.hideAll();
    controller.recordVisualContextStatus(VisualContextStatus::capturing(), std::nullopt);
    EXPECT_TRUE(card().isVisible);
    controller.recordVisualContextStatus(VisualContextStatus::idle(), std::nullopt);
    EXPECT_FALSE(card().isVisible) << "idle again and no poll";
}

TEST_F(FocusDebugOverlayControllerTest, WithARedrawIntervalTheCardDrawsTheLatestRecordsOnceTheIntervalIsOver)
{
    foundation::VirtualTimeExecutor executor;
    controller.setCardRedrawInterval(0.2);
    controller.recordPollEvent(poll(false));
    controller.recordVisualContextStatus(VisualContextStatus::capturing(), std::nullopt);
    controller.recordPollEvent(poll(true));
    EXPECT_EQ(panelShowing(typeid(BottomDebugStatusView)), nullptr) << "not drawn during the poll";
    EXPECT_EQ(controller.latestPollEvent(), poll(true)) << "recorded at once";
    executor.advance(0.2);
    ASSERT_TRUE(card().isVisible);
    EXPECT_EQ(cardView().pollEvent, poll(true));
    EXPECT_EQ(cardView().visualContextStatus, VisualContextStatus::capturing());

    controller.recordPollEvent(poll(false));
    controller.hideAll();
    executor.advance(1);
    EXPECT_FALSE(card().isVisible) << "hidden stays hidden";
}

// Every status: its text and colour, the four pills and the detail line.
TEST_F(FocusDebugOverlayControllerTest, EachStatusShowsItsTextPillsAndDetail)
{
    const std::string failure = "Screen capture failed; report sent to alice@example.com";
    const struct {
        VisualContextStatus status;
        const char* text;
        platform::Color colour;
        std::array<State, 4> pills;
        std::string detail;
    } cases[] = {
        {VisualContextStatus::unavailable("Screen Recording permission missing."),
         "unavailable",
         systemColors::red,
         {State::blocked, State::blocked, State::blocked, State::blocked},
         "Screen Recording permission missing."},
        {VisualContextStatus::failed(failure),
         "failed",
         systemColors::red,
         {State::blocked, State::blocked, State::blocked, State::blocked},
         DiagnosticRedactor::redact(failure)},
        {VisualContextStatus::capturing(),
         "capturing screenshot",
         systemColors::yellow,
         {State::active, State::pending, State::pending, State::pending},
         "Left: OCR -> Summarize -> Inject"},
        {VisualContextStatus::extractingText(),
         "running OCR",
         systemColors::yellow,
         {State::completed, State::active, State::pending, State::pending},
         "Left: Summarize -> Inject"},
        {VisualContextStatus::summarizingText(),
         "summarizing OCR",
         systemColors::yellow,
         {State::completed, State::completed, State::active, State::pending},
         "Left: Inject"},
        {VisualContextStatus::ready(),
         "ready",
         systemColors::green,
         {State::completed, State::completed, State::completed, State::completed},
         "All stages complete."},
    };
    screens.setScreens({{{0, 0, 2560, 1440}, {0, 0, 2560, 1415}, 1}});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        controller.recordVisualContextStatus(testCase.status, std::nullopt);
        const PanelDrawing drawing = cardDrawing();
        EXPECT_EQ(textsOf(drawing), (std::vector<std::string>{"Visual context", testCase.text, "Capture", "OCR",
                                                              "Summarize", "Inject", testCase.detail}));
        EXPECT_EQ(colourOf(drawing, testCase.text), testCase.colour);
        std::array<State, 4> pills{};
        for (size_t index = 0; index < pills.size(); ++index) {
            pills[index] = cardView().stagePills()[index].state;
        }
        EXPECT_EQ(pills, testCase.pills);
    }
    EXPECT_EQ(DiagnosticRedactor::redact(failure).find("alice@example.com"), std::string::npos);

    controller.hideAll();
    controller.recordPollEvent(poll(false));
    EXPECT_EQ(textsOf(cardDrawing())[1], "idle");
    EXPECT_EQ(colourOf(cardDrawing(), "idle"), withOpacity(platform::Color::white(), 0.5));
    EXPECT_EQ(textsOf(cardDrawing())[6], "Waiting for focused text input.");
}

TEST_F(FocusDebugOverlayControllerTest, TheExcerptIsCountedInCharacters)
{
    std::string excerpt;
    for (int index = 0; index < 1204; ++index) {
        excerpt += "\u00E9";  // two bytes each
    }
    controller.recordVisualContextStatus(VisualContextStatus::extractingText(), excerpt);
    EXPECT_EQ(controller.latestVisualContextExcerptCharacterCount(), 1204);
    const std::vector<std::string> texts = textsOf(cardDrawing());
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Left: Summarize -> Inject", "context 1204c"}));

    controller.recordVisualContextStatus(VisualContextStatus::ready(), std::nullopt);
    EXPECT_EQ(textsOf(cardDrawing()).back(), "All stages complete.");
}

TEST_F(FocusDebugOverlayControllerTest, ThePollLineSaysWhatThePollFound)
{
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        controller.recordPollEvent(poll(changed));
        const PanelDrawing drawing = cardDrawing();
        const std::vector<std::string> texts = textsOf(drawing);
        EXPECT_EQ(std::vector<std::string>(texts.end() - 5, texts.end()),
                  (std::vector<std::string>{"Poll 7", changed ? "changed" : "unchanged", "focusSeq 42", "AX 3.4ms",
                                            "Mail / Supported"}));
        EXPECT_EQ(colourOf(drawing, changed ? "changed" : "unchanged"),
                  changed ? systemColors::green : withOpacity(platform::Color::white(), 0.72));
        // The dot is the last ellipse: green for a change, else cyan.
        std::optional<platform::Color> dot;
        for (const PanelDrawing::Shape& shape : drawing.shapes()) {
            if (shape.kind == PanelDrawing::Shape::Kind::ellipse) {
                dot = shape.fill;
            }
        }
        EXPECT_EQ(dot, changed ? systemColors::green : systemColors::cyan);
    }
}

TEST_F(FocusDebugOverlayControllerTest, TheCardIsCentredAboveTheBottomAndNoWiderThanTheScreenAllows)
{
    std::string longFailure;
    for (int index = 0; index < 20; ++index) {
        longFailure += "The window could not be captured because it closed. ";
    }
    const struct {
        Rect visible;
        double widest;
    } cases[] = {
        {{0, 0, 500, 700}, 468},
        {{0, 30, 2560, 1380}, 620},
        {{-1920, -180, 1920, 1050}, 620},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.widest);
        screens.setScreens({{testCase.visible, testCase.visible, 1}});
        controller.showFocus(focusOn("exact", {testCase.visible.midX(), testCase.visible.midY(), 2, 18}, std::nullopt));
        controller.recordPollEvent(poll(true));
        controller.recordVisualContextStatus(VisualContextStatus::failed(longFailure), "twelve chars");
        const Rect frame = card().frame;
        EXPECT_LE(frame.width, testCase.widest);
        EXPECT_GE(frame.width, testCase.widest - 1) << "the long message fills the card";
        EXPECT_NEAR(frame.midX(), testCase.visible.midX(), 1);
        EXPECT_EQ(frame.minY(), testCase.visible.minY() + 14);
        EXPECT_EQ(frame, frame.integral());

        // The long message is cut; the short count stays whole, and every text stays inside.
        const PanelDrawing drawing = cardDrawing();
        EXPECT_EQ(textsOf(drawing).at(7), "context 12c");
        const std::string detail = textsOf(drawing).at(6);
        EXPECT_EQ(detail.substr(detail.size() - 3), "\u2026");
        for (const PanelDrawing::Text& text : drawing.texts()) {
            EXPECT_LE(text.origin.x + measurer.width(text.text, text.font), drawing.size.width - 12 + 1e-9)
                << text.text;
        }
    }
}

TEST_F(FocusDebugOverlayControllerTest, HideAllForgetsEverythingAndHidesEveryPanel)
{
    controller.showFocus(focusOn("exact", {100, 400, 2, 18}, Rect{90, 390, 400, 40}));
    controller.recordPollEvent(poll(true));
    controller.recordVisualContextStatus(VisualContextStatus::ready(), "excerpt");
    ASSERT_EQ(panels.panels().size(), 3U);
    for (const auto& record : panels.panels()) {
        EXPECT_EQ(record->level, platform::ClickThroughPanels::ghostPanelLevel);
        EXPECT_EQ(record->title, "Quillora focus debug");
    }

    controller.hideAll();
    EXPECT_EQ(controller.latestCaretRect(), std::nullopt);
    EXPECT_EQ(controller.latestPollEvent(), std::nullopt);
    EXPECT_EQ(controller.latestVisualContextExcerptCharacterCount(), std::nullopt);
    EXPECT_EQ(controller.latestVisualContextStatus(), VisualContextStatus::idle());
    for (const auto& record : panels.panels()) {
        EXPECT_FALSE(record->isVisible);
    }
    controller.showBottomStatus();
    EXPECT_FALSE(card().isVisible);
}

TEST_F(FocusDebugOverlayControllerTest, HidingBeforeAnythingWasShownMakesNoPanel)
{
    controller.hideAll();
    controller.showFocus(FocusSnapshot{});
    EXPECT_TRUE(panels.panels().empty());
}

}  // namespace
}  // namespace quillora
