// The suggestion inserter on the simulated desktop: every way it writes ends as text in
// TextEdit's text area, which the tests read back ("|" marks the caret), with the events it
// posted, the suppression count it armed and the pasteboard it borrowed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/FocusedInputContext.h"
#include "core/SuggestionInsertionPlan.h"
#include "focus/AccessibilityElementAccess.h"
#include "foundation/Bytes.h"
#include "foundation/Utf8.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "input/SuggestionInserter.h"
#include "input/SyntheticEventTag.h"
#include "platform/KeyCodes.h"
#include "platform/ModifierFlags.h"
#include "support/KeyTapsFixture.h"

namespace quillora {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using platform::PasteboardItem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Plan = SuggestionInsertionPlan;
using Creation = testing::KeyTapsFixture::Creation;

const platform::KeyboardInputSource japaneseInput{"com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese"};

Plan keyEventsPlan(std::string text, int64_t replace = 0, std::optional<int64_t> chunkSize = std::nullopt)
{
    return Plan{.text = std::move(text),
                .replacementCharacterCount = replace,
                .fallback = Plan::KeyboardEvents{},
                .keyboardChunkSize = chunkSize};
}

Plan pastePlan(std::string text, int64_t replace = 0, bool matchStyle = false, bool backspaceAfter = false)
{
    return Plan{.text = std::move(text),
                .replacementCharacterCount = replace,
                .fallback = Plan::Paste{.matchStyle = matchStyle},
                .sendsBackspaceAfterPaste = backspaceAfter};
}

Plan directEditPlan(Plan plan)
{
    plan.preferAccessibilityMutation = true;
    return plan;
}

foundation::Bytes bytes(std::string_view text) { return foundation::utf8Bytes(text); }

// Another program's copy: two items, each offered in two types.
const std::vector<PasteboardItem> usersItems{
    {{"public.utf8-plain-text", bytes("user's note")}, {"public.html", bytes("<b>user's note</b>")}},
    {{"public.png", foundation::Bytes{0x89, 0x50, 0x00, 0xFF}}, {"com.example.private", foundation::Bytes{}}},
};

struct InserterFixture : testing::KeyTapsFixture {
    InserterFixture()
    {
        pasteboard.writeItems(usersItems);
        setField("");
    }

    // Sets the field's text, with "|" as the caret.
    void setField(std::string_view withCaret)
    {
        const std::size_t caret = withCaret.find('|');
        std::string text(withCaret);
        if (caret != std::string::npos) {
            text.erase(caret, 1);
        }
        desktop.setText(field, text);
        desktop.setSelection(field, foundation::text::utf16Length(text.substr(0, std::min(caret, text.size()))), 0);
    }

    // The field's text with "|" at the caret (or "[" and "]" around the selection).
    std::string fieldWithCaret() const
    {
        const platform::SimulatedDesktop::TextField& state = desktop.textField(field);
        std::u16string units = foundation::text::toUtf16(state.text);
        const auto location = static_cast<std::size_t>(state.selection.location);
        const auto length = static_cast<std::size_t>(state.selection.length);
        if (length == 0) {
            units.insert(location, u"|");
        } else {
            units.insert(location + length, u"]");
            units.insert(location, u"[");
        }
        return foundation::text::fromUtf16(units);
    }

    // The context the accept path hands over: the field's process and element, its caret and
    // the text before it.
    FocusedInputContext context() { return contextOf(field); }
    FocusedInputContext contextOf(ElementId element)
    {
        FocusedInputContext context;
        context.bundleIdentifier = "com.apple.TextEdit";
        context.processIdentifier = desktop.element(element).processIdentifier;
        context.elementIdentifier = "com.apple.TextEdit-" + axElementIdentifier(accessibility, desktop.handle(element));
        const platform::SimulatedDesktop::TextField& state = desktop.textField(element);
        context.selection = {state.selection.location, state.selection.length};
        context.precedingText = state.text.substr(
            0, foundation::text::byteOffsetFromUtf16(state.text, static_cast<std::size_t>(state.selection.location))
                   .value_or(0));
        return context;
    }

    bool insert(const Plan& plan) { return insert(plan, context()); }
    bool insert(const Plan& plan, const FocusedInputContext& insertionContext)
    {
        return inserter->insert(plan, insertionContext);
    }

    // The key-downs posted, as key codes.
    std::vector<uint16_t> postedKeyDowns() const
    {
        std::vector<uint16_t> codes;
        for (const InputEvent& event : syntheticEvents.postedEvents()) {
            if (event.type == InputEventType::keyDown) {
                codes.push_back(event.keyCode);
            }
        }
        return codes;
    }

    void selectComposingInputMethod()
    {
        inputSources.select(japaneseInput);
        executor.runUntilIdle();
        ASSERT_TRUE(imeMonitor->isComposingIMEActive.value());
    }

    ElementId field = standard.textEdit.textArea;
    std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor = KeyboardInputSourceMonitor::create(inputSources);
    std::shared_ptr<SuggestionInserter> inserter =
        SuggestionInserter::create(accessibility, syntheticEvents, pasteboard, suppression, imeMonitor);
};

// A key-down and its key-up as posted: the key, flags, text and tag of each.
struct PostedPress {
    uint16_t keyCode = 0;
    ModifierFlags flags = 0;
    std::u16string characters;

    bool operator==(const PostedPress&) const = default;
};

// The posted events as presses; fails the test unless they come as tagged down-up pairs of
// one key with the same flags and text.
std::vector<PostedPress> postedPresses(const std::vector<InputEvent>& events)
{
    std::vector<PostedPress> presses;
    EXPECT_EQ(events.size() % 2, 0U);
    for (std::size_t index = 0; index + 1 < events.size(); index += 2) {
        const InputEvent& down = events[index];
        const InputEvent& up = events[index + 1];
        EXPECT_EQ(down.type, InputEventType::keyDown);
        EXPECT_EQ(up.type, InputEventType::keyUp);
        EXPECT_EQ(down.sourceUserData, syntheticEventTag);
        EXPECT_EQ(up.sourceUserData, syntheticEventTag);
        EXPECT_EQ(up.keyCode, down.keyCode);
        EXPECT_EQ(up.flags, down.flags);
        EXPECT_EQ(up.characters, down.characters);
        presses.push_back({down.keyCode, down.flags, down.characters});
    }
    return presses;
}

void PrintTo(const PostedPress& press, std::ostream* out)
{
    *out << "key " << press.keyCode << " flags 0x" << std::hex << press.flags << std::dec << " \""
         << foundation::text::fromUtf16(press.characters) << "\"";
}

// --- Chunks --------------------------------------------------------------------------------------

TEST(SuggestionInserterChunksTest, SplitsByUserPerceivedCharacters)
{
    struct Case {
        std::string text;
        std::optional<int64_t> size;
        std::vector<std::string> chunks;
    };
    const std::vector<Case> cases{
        {"abcdef", 4, {"abcd", "ef"}},
        {"abcdef", 6, {"abcdef"}},
        {"abcdef", 7, {"abcdef"}},
        {"abcdef", 0, {"abcdef"}},
        {"abcdef", -3, {"abcdef"}},
        {"abcdef", std::nullopt, {"abcdef"}},
        {"a\U0001F44D\U0001F3FDb", 1, {"a", "\U0001F44D\U0001F3FD", "b"}},
        {"", 2, {}},
        {"", std::nullopt, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text + " / " + (test.size ? std::to_string(*test.size) : "none"));
        EXPECT_EQ(SuggestionInserter::chunks(test.text, test.size), test.chunks);
    }
}

// --- Direct edit ---------------------------------------------------------------------------------

TEST(SuggestionInserterTest, ADirectEditReplacesTheCharactersBeforeTheCaretInPlaceAndPostsNothing)
{
    struct Case {
        const char* field;
        const char* text;
        int64_t replace;
        // The application puts the caret at the end after an edit.
        bool caretToEnd;
        const char* expected;
        platform::AccessibilityRange edited;
    };
    const std::vector<Case> cases{
        {"Hello wor|", "ld", 0, false, "Hello world|", {9, 0}},
        {"abc|def", "XY", 2, false, "aXY|def", {1, 2}},
        {"ab|", "xyz", 5, false, "xyz|", {0, 2}},
        {"I like| pie", " apple", 0, false, "I like apple| pie", {6, 0}},
        {"I like| pie", " apple", 0, true, "I like apple| pie", {6, 0}},
        // One character of two scalars and four UTF-16 units.
        {"abc\U0001F44D\U0001F3FD|", "!", 1, false, "abc!|", {3, 4}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.field) + (test.caretToEnd ? ", caret to the end" : ""));
        InserterFixture fixture;
        fixture.setField(test.field);
        fixture.desktop.setProviderBehaviours(fixture.field, {.editsPutCaretAtEnd = test.caretToEnd});
        fixture.accessibility.clearAttributeWrites();
        fixture.suppression->remainingKeyDownSuppressions = 4;
        fixture.inserter->lastErrorMessage = "earlier failure";

        EXPECT_TRUE(fixture.insert(directEditPlan(pastePlan(test.text, test.replace))));
        fixture.executor.runUntilIdle();

        EXPECT_EQ(fixture.fieldWithCaret(), test.expected);
        // One edit of the characters replaced, never a write of the whole value; the caret is
        // moved only where the application left it elsewhere.
        ASSERT_EQ(fixture.accessibility.textEdits().size(), 1U);
        EXPECT_EQ(fixture.accessibility.textEdits()[0].range, test.edited);
        std::vector<std::string> written;
        for (const auto& write : fixture.accessibility.attributeWrites()) {
            written.push_back(write.attribute);
        }
        EXPECT_EQ(written,
                  test.caretToEnd ? std::vector<std::string>{"AXSelectedTextRange"} : std::vector<std::string>{});
        EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
        EXPECT_EQ(fixture.pasteboard.items(), usersItems);
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
        EXPECT_EQ(fixture.suppression->suppressionExpiry, fixture.executor.now() + 1.0);
        EXPECT_EQ(fixture.inserter->lastErrorMessage, std::nullopt);
    }
}

TEST(SuggestionInserterTest, AFieldThatCannotBeEditedDirectlyGetsTheTextByThePlansFallback)
{
    struct Case {
        const char* description;
        const char* field;
        std::function<void(InserterFixture&, FocusedInputContext&)> setUp;
    };
    const std::vector<Case> cases{
        {"selection in the field", "Hello wo|",
         [](InserterFixture& fixture, FocusedInputContext& context) {
             fixture.setField("Hello worxx");
             fixture.desktop.setSelection(fixture.field, 9, 2);
             context = fixture.context();
             context.precedingText = "Hello wor";
         }},
        {"another element of the process", "Hello wor|",
         [](InserterFixture& fixture, FocusedInputContext& context) {
             context.elementIdentifier = fixture.contextOf(fixture.standard.textEdit.singleLineField).elementIdentifier;
         }},
        {"no caret range among the attributes", "Hello wor|",
         [](InserterFixture& fixture, FocusedInputContext&) {
             fixture.desktop.setProviderBehaviours(fixture.field, {.caretOnlyThroughTextMarkers = true});
         }},
        {"edit refused", "Hello wor|",
         [](InserterFixture& fixture, FocusedInputContext&) {
             fixture.desktop.setWriteAccepted(fixture.field, "AXValue", false);
         }},
        // The keys of the fallback reach the field after the typed key, where the accept was
        // decided; an edit at the field's caret now would put the text before it.
        {"a key typed before the accept that the field does not show yet", "Hello wo|",
         [](InserterFixture& fixture, FocusedInputContext& context) {
             context.precedingText = "Hello wor";
             fixture.userInput.typeText("r");
         }},
        {"keys that move the caret to the place of the accept still on their way", "Hello| wor",
         [](InserterFixture& fixture, FocusedInputContext& context) {
             context.precedingText = "Hello wor";
             fixture.userInput.pressKey(keyCode::rightArrow);
             fixture.userInput.pressKey(keyCode::rightArrow);
             fixture.userInput.pressKey(keyCode::rightArrow);
             fixture.userInput.pressKey(keyCode::rightArrow);
         }},
    };
    for (const bool pastes : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.description) + (pastes ? ", paste fallback" : ", key-event fallback"));
            InserterFixture fixture;
            fixture.setField(test.field);
            FocusedInputContext context = fixture.context();
            test.setUp(fixture, context);

            EXPECT_TRUE(fixture.insert(directEditPlan(pastes ? pastePlan("ld") : keyEventsPlan("ld")), context));
            fixture.executor.runUntilIdle();

            EXPECT_EQ(fixture.desktop.textField(fixture.field).text, "Hello world");
            EXPECT_THAT(fixture.postedKeyDowns(), ElementsAre(pastes ? keyCode::v : keyCode::a));
            EXPECT_THAT(fixture.accessibility.attributeWrites(), IsEmpty());
            EXPECT_EQ(fixture.inserter->lastErrorMessage, std::nullopt);
        }
    }
}

TEST(SuggestionInserterTest, ADirectEditGoesNowhereOnceTheFocusIsInAnotherApplication)
{
    // The plan's fallback would type the text there.
    for (const Plan& plan : {directEditPlan(keyEventsPlan("ld")), directEditPlan(pastePlan("ld"))}) {
        InserterFixture fixture;
        fixture.setField("Hello wor|");
        const FocusedInputContext context = fixture.context();
        fixture.desktop.activate(fixture.standard.safari.process);

        EXPECT_FALSE(fixture.insert(plan, context));
        fixture.executor.runUntilIdle();

        EXPECT_EQ(fixture.inserter->lastErrorMessage,
                  "The focus is in another application than the suggestion's field.");
        EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
        EXPECT_THAT(fixture.accessibility.textEdits(), IsEmpty());
        EXPECT_EQ(fixture.desktop.textField(fixture.field).text, "Hello wor");
        EXPECT_EQ(fixture.pasteboard.items(), usersItems);
    }
}

TEST(SuggestionInserterTest, ARefusedCaretMoveAfterTheEditStillCountsAsDone)
{
    InserterFixture fixture;
    fixture.setField("Hello wor| and more");
    fixture.desktop.setProviderBehaviours(fixture.field, {.editsPutCaretAtEnd = true});
    fixture.desktop.setWriteAccepted(fixture.field, "AXSelectedTextRange", false);
    const int64_t changeCount = fixture.pasteboard.changeCount();

    EXPECT_TRUE(fixture.insert(directEditPlan(pastePlan("ld"))));
    fixture.executor.advance(1.0);

    EXPECT_EQ(fixture.desktop.textField(fixture.field).text, "Hello world and more");
    EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
    EXPECT_EQ(fixture.pasteboard.changeCount(), changeCount);
    EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
    EXPECT_EQ(fixture.inserter->lastErrorMessage, std::nullopt);
}

TEST(SuggestionInserterTest, AnEditThatStopsHalfWaySendsNothingMore)
{
    // The replaced characters are gone and the text did not go in: a fallback now would
    // delete three more of the user's characters.
    for (const Plan& plan : {directEditPlan(keyEventsPlan("pie", 3)), directEditPlan(pastePlan("pie", 3))}) {
        InserterFixture fixture;
        fixture.setField("I like pye|");
        fixture.desktop.setProviderBehaviours(fixture.field, {.editsStopAfterDeleting = true});

        EXPECT_FALSE(fixture.insert(plan));
        fixture.executor.runUntilIdle();

        EXPECT_EQ(fixture.inserter->lastErrorMessage, "The field changed while the suggestion was written into it.");
        EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
        EXPECT_EQ(fixture.fieldWithCaret(), "I like |");
        EXPECT_EQ(fixture.pasteboard.items(), usersItems);
    }
}

// --- Key events ----------------------------------------------------------------------------------

TEST(SuggestionInserterTest, TextIsTypedInTaggedChunksOfKeyZeroAfterArmingTheirCount)
{
    InserterFixture fixture;
    EXPECT_TRUE(fixture.insert(keyEventsPlan("hello", 0, 2)));

    EXPECT_THAT(postedPresses(fixture.syntheticEvents.postedEvents()),
                ElementsAre(PostedPress{keyCode::a, 0, u"he"}, PostedPress{keyCode::a, 0, u"ll"},
                            PostedPress{keyCode::a, 0, u"o"}));
    EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 3);
    EXPECT_EQ(fixture.suppression->suppressionExpiry, fixture.executor.now() + 1.0);
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.fieldWithCaret(), "hello|");
}

TEST(SuggestionInserterTest, ReplacedCharactersAreDeletedByBackspacesBeforeTheText)
{
    // Only what differs is deleted and typed: every key is one the application handles before
    // the user's next.
    const PostedPress backspace{keyCode::deleteBackward, 0, u"\x7f"};
    struct Case {
        std::string field;
        Plan plan;
        std::vector<PostedPress> presses;
        std::string after;
    };
    for (const Case& test : {
             Case{
                 "I like pye|", keyEventsPlan("pie", 3), {backspace, backspace, {keyCode::a, 0, u"ie"}}, "I like pie|"},
             Case{"I like bye|",
                  keyEventsPlan("pie", 3),
                  {backspace, backspace, backspace, {keyCode::a, 0, u"pie"}},
                  "I like pie|"},
             Case{"We cakedmove |",
                  keyEventsPlan("caked move ", 10, 3),
                  {backspace,
                   backspace,
                   backspace,
                   backspace,
                   backspace,
                   {keyCode::a, 0, u" mo"},
                   {keyCode::a, 0, u"ve "}},
                  "We caked move |"},
             // A shorter replacement that the replaced text begins with: backspaces alone.
             Case{"Thanks!!|", keyEventsPlan("Thanks!", 8), {backspace}, "Thanks!|"},
             // Characters that differ only in a mark are not the same character.
             Case{"cafe|", keyEventsPlan("caf\u00e9", 4), {backspace, {keyCode::a, 0, u"\u00e9"}}, "caf\u00e9|"},
             // The same text again goes out whole, as planned.
             Case{"pie|", keyEventsPlan("pie", 3), {backspace, backspace, backspace, {keyCode::a, 0, u"pie"}}, "pie|"},
         }) {
        InserterFixture fixture;
        fixture.setField(test.field);

        EXPECT_TRUE(fixture.insert(test.plan)) << test.field;

        EXPECT_EQ(postedPresses(fixture.syntheticEvents.postedEvents()), test.presses) << test.field;
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, static_cast<int64_t>(test.presses.size()));
        fixture.executor.runUntilIdle();
        EXPECT_EQ(fixture.fieldWithCaret(), test.after);
    }
}

TEST(SuggestionInserterTest, NothingIsReplacedWhenTheFieldNoLongerHoldsTheReplacedText)
{
    // A correction made for a reading with one key too many ("brownn"): the field holds "brown".
    for (const Plan& plan :
         {keyEventsPlan("brown", 6), pastePlan("brown", 6), directEditPlan(keyEventsPlan("brown", 6))}) {
        InserterFixture fixture;
        fixture.setField("The quick brown|");
        FocusedInputContext context = fixture.context();
        context.precedingText = "The quick brownn";
        context.selection = {16, 0};

        EXPECT_FALSE(fixture.insert(plan, context));
        EXPECT_EQ(fixture.inserter->lastErrorMessage,
                  "The field no longer holds the text that the suggestion replaces.");
        EXPECT_THAT(fixture.postedKeyDowns(), IsEmpty());
        fixture.executor.runUntilIdle();
        EXPECT_EQ(fixture.fieldWithCaret(), "The quick brown|");

        // Made for what the field holds, the same plan replaces.
        context.precedingText = "The quick brwon ";
        fixture.setField("The quick brwon |");
        context.selection = {16, 0};
        Plan replacing = plan;
        replacing.replacementCharacterCount = 6;
        replacing.text = "brown ";
        EXPECT_TRUE(fixture.insert(replacing, context));
        fixture.executor.runUntilIdle();
        EXPECT_EQ(fixture.fieldWithCaret(), "The quick brown |");
    }
}

TEST(SuggestionInserterTest, ReplacingTextGoesNowhereWhenTheFocusedElementIsNotTheField)
{
    // The backspaces would delete the other field's text.
    struct Case {
        const char* description;
        std::function<void(InserterFixture&)> setUp;
    };
    const std::vector<Case> cases{
        {"focus moved to a field of another process",
         [](InserterFixture& fixture) { fixture.desktop.activate(fixture.standard.safari.process); }},
        {"focus moved to an application whose focus cannot be read",
         [](InserterFixture& fixture) { fixture.desktop.activate(fixture.standard.chrome.process); }},
        {"focus moved to another field of the process",
         [](InserterFixture& fixture) { fixture.desktop.focus(fixture.standard.textEdit.singleLineField); }},
    };
    for (const Case& test : cases) {
        for (const Plan& plan :
             {keyEventsPlan("pie", 3), pastePlan("pie", 3), directEditPlan(keyEventsPlan("pie", 3))}) {
            SCOPED_TRACE(test.description);
            InserterFixture fixture;
            fixture.setField("I like pye|");
            const FocusedInputContext context = fixture.context();
            test.setUp(fixture);

            EXPECT_FALSE(fixture.insert(plan, context));
            fixture.executor.runUntilIdle();

            EXPECT_EQ(fixture.inserter->lastErrorMessage,
                      "The focused field is not the one whose text the suggestion replaces.");
            EXPECT_EQ(fixture.desktop.textField(fixture.field).text, "I like pye");
            EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
            EXPECT_THAT(fixture.accessibility.textEdits(), IsEmpty());
            EXPECT_EQ(fixture.pasteboard.items(), usersItems);
            EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
        }
    }
    // While a composing input method is selected too.
    InserterFixture fixture;
    fixture.selectComposingInputMethod();
    fixture.setField("I like pye|");
    const FocusedInputContext context = fixture.context();
    fixture.desktop.activate(fixture.standard.safari.process);
    EXPECT_FALSE(fixture.insert(keyEventsPlan("pie", 3), context));
    EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
}

TEST(SuggestionInserterTest, NothingGoesOutOnceTheUserTypedPastTheAcceptKey)
{
    // Posted now, the text would land after the user's keys: in the middle of their typing.
    for (const Plan& plan :
         {keyEventsPlan("pie", 3), keyEventsPlan(" pie"), pastePlan(" pie"), directEditPlan(keyEventsPlan(" pie"))}) {
        InserterFixture fixture;
        fixture.setField("I like pye|");
        fixture.syntheticEvents.setKeysTypedSinceHandledKey(true);

        EXPECT_FALSE(fixture.insert(plan));
        fixture.executor.runUntilIdle();
        EXPECT_EQ(fixture.inserter->lastErrorMessage, "Keys typed after the accept key reached the field first.");
        EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
        EXPECT_EQ(fixture.fieldWithCaret(), "I like pye|");
    }
    // The user's next key reaches the field while the direct edit reads it, so the edit declines
    // (the text before the caret is not the accept's any more): the fallback's keys would follow
    // the user's.
    for (const Plan& plan : {directEditPlan(keyEventsPlan(" pie")), directEditPlan(pastePlan(" pie"))}) {
        InserterFixture fixture;
        fixture.setField("I like x|");
        FocusedInputContext context = fixture.context();
        context.precedingText = "I like";
        fixture.syntheticEvents.setKeysTypedFromQuery(2);

        EXPECT_FALSE(fixture.insert(plan, context));
        fixture.executor.runUntilIdle();
        EXPECT_EQ(fixture.inserter->lastErrorMessage, "Keys typed after the accept key reached the field first.");
        EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
        EXPECT_THAT(fixture.accessibility.textEdits(), IsEmpty());
        EXPECT_EQ(fixture.fieldWithCaret(), "I like x|");
    }
}

TEST(SuggestionInserterTest, TheBackspaceAndTextWayPostsNothingWhenAnyEventCannotBeMade)
{
    struct Case {
        // Two creations per press: two backspaces, then the text in chunks of 2.
        std::size_t failingCreation;
        const char* message;
    };
    const std::vector<Case> cases{
        {1, "Unable to create a synthetic backspace event."},
        {4, "Unable to create a synthetic backspace event."},
        {5, "Unable to create a synthetic keyboard event."},
        {8, "Unable to create a synthetic keyboard event."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.failingCreation);
        InserterFixture fixture;
        fixture.setField("abXY|");
        fixture.syntheticEvents.failCreation(test.failingCreation);

        EXPECT_FALSE(fixture.insert(keyEventsPlan("cdef", 2, 2)));
        fixture.executor.runUntilIdle();

        EXPECT_EQ(fixture.inserter->lastErrorMessage, test.message);
        EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
        EXPECT_EQ(fixture.fieldWithCaret(), "abXY|");
    }
}

TEST(SuggestionInserterTest, AChunkThatCannotBeMadeStopsTypingWithTheEarlierChunksInTheField)
{
    InserterFixture fixture;
    fixture.syntheticEvents.failCreation(3);

    EXPECT_FALSE(fixture.insert(keyEventsPlan("hello", 0, 2)));

    EXPECT_EQ(fixture.inserter->lastErrorMessage, "Unable to create a synthetic keyboard event.");
    // Only the posted chunk is still expected, so no later key of the user's is taken for it.
    EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 1);
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.fieldWithCaret(), "he|");
}

TEST(SuggestionInserterTest, TextWithoutAChunkIsReportedEmpty)
{
    InserterFixture fixture;
    EXPECT_FALSE(fixture.insert(keyEventsPlan("")));
    EXPECT_EQ(fixture.inserter->lastErrorMessage, "Suggestion was empty.");
    EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
}

// --- Paste ---------------------------------------------------------------------------------------

TEST(SuggestionInserterTest, APasteBorrowsThePasteboardAndGivesTheUsersItemsBackAfterAnEighthOfASecond)
{
    struct Case {
        bool matchStyle;
        bool backspaceAfter;
        ModifierFlags flags;
        std::vector<uint16_t> keyDowns;
        int64_t armed;
        const char* expected;
    };
    const std::vector<Case> cases{
        {false, false, 0x100000, {keyCode::v}, 1, "Hello world|"},
        // The simulated field takes the trailing backspace as it would the user's.
        {true, true, 0x1A0000, {keyCode::v, keyCode::deleteBackward}, 2, "Hello worl|"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.matchStyle ? "match style" : "plain");
        InserterFixture fixture;
        fixture.setField("Hello |");

        EXPECT_TRUE(fixture.insert(pastePlan("world", 0, test.matchStyle, test.backspaceAfter)));

        EXPECT_EQ(fixture.pasteboard.items(),
                  (std::vector<PasteboardItem>{{{"public.utf8-plain-text", bytes("world")}}}));
        EXPECT_EQ(fixture.postedKeyDowns(), test.keyDowns);
        EXPECT_EQ(postedPresses(fixture.syntheticEvents.postedEvents()).front().flags, test.flags);
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, test.armed);
        fixture.executor.runUntilIdle();
        EXPECT_EQ(fixture.fieldWithCaret(), test.expected);

        fixture.executor.advance(0.1);
        EXPECT_EQ(fixture.pasteboard.plainText(), "world");
        fixture.executor.advance(0.05);
        EXPECT_EQ(fixture.pasteboard.items(), usersItems);
        EXPECT_EQ(fixture.inserter->lastErrorMessage, std::nullopt);
    }
}

TEST(SuggestionInserterTest, APasteboardWrittenBeforeTheRestoreIsLeftAsWritten)
{
    InserterFixture fixture;
    EXPECT_TRUE(fixture.insert(pastePlan("world")));
    fixture.executor.advance(0.05);
    fixture.pasteboard.setContents({.plainText = "copied meanwhile"});
    fixture.executor.advance(1.0);

    EXPECT_EQ(fixture.pasteboard.plainText(), "copied meanwhile");
    EXPECT_EQ(fixture.pasteboard.items().size(), 1U);
}

TEST(SuggestionInserterTest, TwoPastesInABurstRestoreTheUsersItemsOnceAfterTheSecond)
{
    InserterFixture fixture;
    EXPECT_TRUE(fixture.insert(pastePlan("one ")));
    fixture.executor.advance(0.08);
    EXPECT_TRUE(fixture.insert(pastePlan("two")));
    const int64_t afterSecondWrite = fixture.pasteboard.changeCount();

    fixture.executor.advance(0.08);
    EXPECT_EQ(fixture.pasteboard.plainText(), "two");
    fixture.executor.advance(0.08);
    EXPECT_EQ(fixture.pasteboard.items(), usersItems);
    fixture.executor.advance(1.0);
    // One clear and one write.
    EXPECT_EQ(fixture.pasteboard.changeCount(), afterSecondWrite + 2);
    EXPECT_EQ(fixture.pasteboard.items(), usersItems);
    EXPECT_EQ(fixture.fieldWithCaret(), "one two|");
}

TEST(SuggestionInserterTest, APasteThatFailsGivesThePasteboardBackAtOnceAndTypesTheText)
{
    struct Case {
        const char* description;
        int64_t replace;
        std::function<void(InserterFixture&)> setUp;
        std::vector<uint16_t> keyDowns;
    };
    const uint16_t backspace = keyCode::deleteBackward;
    const std::vector<Case> cases{
        {"pasteboard refuses the write",
         0,
         [](InserterFixture& fixture) { fixture.pasteboard.setRefusesWrites(true); },
         {keyCode::a}},
        {"paste pair cannot be made",
         0,
         [](InserterFixture& fixture) { fixture.syntheticEvents.failCreation(1); },
         {keyCode::a}},
        {"three to replace, pasted", 3, [](InserterFixture&) {}, {backspace, backspace, backspace, keyCode::v}},
        {"three to replace, paste pair cannot be made",
         3,
         [](InserterFixture& fixture) { fixture.syntheticEvents.failCreation(7); },
         {backspace, backspace, backspace, keyCode::a}},
        {"three to replace, second backspace cannot be made",
         3,
         [](InserterFixture& fixture) { fixture.syntheticEvents.failCreation(3); },
         {backspace, backspace, backspace, keyCode::a}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        InserterFixture fixture;
        fixture.setField(test.replace == 0 ? "I like |" : "I like pye|");
        test.setUp(fixture);

        EXPECT_TRUE(fixture.insert(pastePlan("pie", test.replace)));
        if (test.keyDowns.back() == keyCode::a) {
            EXPECT_EQ(fixture.pasteboard.items(), usersItems);
        }
        fixture.executor.advance(1.0);

        EXPECT_EQ(fixture.postedKeyDowns(), test.keyDowns);
        EXPECT_EQ(fixture.fieldWithCaret(), "I like pie|");
        EXPECT_EQ(fixture.pasteboard.items(), usersItems);
        EXPECT_EQ(fixture.inserter->lastErrorMessage, std::nullopt);
    }
}

// --- Composing input method ----------------------------------------------------------------------

TEST(SuggestionInserterTest, WhileAnInputMethodComposesTheTextIsPastedAfterBackspaces)
{
    InserterFixture fixture;
    fixture.selectComposingInputMethod();
    fixture.setField("abXY|");

    EXPECT_TRUE(fixture.insert(keyEventsPlan("cd", 2, 1)));

    const uint16_t backspace = keyCode::deleteBackward;
    EXPECT_THAT(postedPresses(fixture.syntheticEvents.postedEvents()),
                ElementsAre(PostedPress{backspace, 0, u"\x7F"}, PostedPress{backspace, 0, u"\x7F"},
                            PostedPress{keyCode::v, modifierFlag::command, u"v"}));
    EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 3);
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.fieldWithCaret(), "abcd|");
    fixture.executor.advance(0.2);
    EXPECT_EQ(fixture.pasteboard.items(), usersItems);
    EXPECT_EQ(fixture.inserter->lastErrorMessage, std::nullopt);
}

TEST(SuggestionInserterTest, WhileAnInputMethodComposesAFailedStepPostsNothingAndKeepsThePasteboard)
{
    struct Case {
        const char* message;
        std::function<void(InserterFixture&)> setUp;
    };
    const std::vector<Case> cases{
        {"Failed to write text to the clipboard.",
         [](InserterFixture& fixture) { fixture.pasteboard.setRefusesWrites(true); }},
        // Two backspaces are made first.
        {"Unable to create paste event.", [](InserterFixture& fixture) { fixture.syntheticEvents.failCreation(6); }},
        {"Unable to create backspace event.",
         [](InserterFixture& fixture) { fixture.syntheticEvents.failCreation(3); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        InserterFixture fixture;
        fixture.selectComposingInputMethod();
        fixture.setField("abXY|");
        test.setUp(fixture);

        EXPECT_FALSE(fixture.insert(pastePlan("cd", 2)));
        EXPECT_EQ(fixture.pasteboard.items(), usersItems);
        fixture.executor.advance(1.0);

        EXPECT_EQ(fixture.inserter->lastErrorMessage, test.message);
        EXPECT_THAT(fixture.syntheticEvents.postedEvents(), IsEmpty());
        EXPECT_EQ(fixture.fieldWithCaret(), "abXY|");
        EXPECT_EQ(fixture.pasteboard.items(), usersItems);
    }
}

// --- With both key taps --------------------------------------------------------------------------

TEST(SuggestionInserterTest, AfterEveryWayTheUsersNextKeyReachesTheInputMonitor)
{
    struct Case {
        const char* description;
        Plan plan;
        bool composing;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"direct edit", directEditPlan(keyEventsPlan("pie", 3)), false, "I like pie|"},
        {"typed chunks", keyEventsPlan(" and cake", 0, 3), false, "I like pye and cake|"},
        {"backspaces and text", keyEventsPlan("pie", 3, 2), false, "I like pie|"},
        {"paste with trailing backspace", pastePlan("pie!", 3, true, true), false, "I like pie|"},
        {"paste after backspaces", pastePlan("pie", 3), false, "I like pie|"},
        {"composing input method", keyEventsPlan("pie", 3), true, "I like pie|"},
    };
    for (const Creation creation : {Creation::monitorThenAcceptance, Creation::acceptanceThenMonitor}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.description);
            InserterFixture fixture;
            if (test.composing) {
                fixture.selectComposingInputMethod();
            }
            fixture.installMonitorCallbacks();
            fixture.startBoth(creation);
            fixture.setField("I like pye|");

            EXPECT_TRUE(fixture.insert(test.plan));
            fixture.executor.runUntilIdle();
            EXPECT_EQ(fixture.fieldWithCaret(), test.expected);
            EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);

            fixture.reports->clear();
            fixture.type("s");
            EXPECT_THAT(fixture.calls(), Contains(StartsWith("monitor.onEvent ")));
            EXPECT_THAT(fixture.calls(), ::testing::Not(Contains("monitor.suppressed")));
        }
    }
}

}  // namespace
}  // namespace quillora
