#include "platform/sim/SimulatedAccessibility.h"

#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quillora::platform {
namespace {

using testing::SimulatedDesktopFixture;
using ElementId = SimulatedDesktop::ElementId;
using Type = AccessibilityValue::Type;

TEST(SimulatedAccessibilityTest, ReadsEveryKindOfValueWithTheTypeTheApplicationGaveIt)
{
    SimulatedDesktopFixture fixture;
    SimulatedDesktop& desktop = fixture.desktop;
    const StandardSimulatedDesktop& standard = fixture.standard;
    const ElementId textArea = standard.textEdit.textArea;
    desktop.setText(textArea, "Hello");
    desktop.setFonts(textArea, {{0, {"Helvetica", 13}}, {3, {"Menlo", 12}}});
    // An element that carries whatever a provider may put in its attributes.
    const ElementId odd = desktop.addElement(standard.textEdit.window, {"AXGroup", std::nullopt, std::nullopt, {}});
    desktop.setAttribute(odd, "AXLinkedUIElements",
                         AccessibilityArray{fixture.handle(standard.textEdit.textArea),
                                            fixture.handle(standard.textEdit.singleLineField), "caption"});
    desktop.setAttribute(odd, "AXURL", "https://example.com/page");
    desktop.setAttribute(odd, "AXValue", AccessibilityUnknownObject{"AXValueRef"});
    desktop.setAttributeError(odd, "AXDescription", AccessibilityError::cannotComplete);

    struct Case {
        std::string name;
        ElementId element;
        std::string attribute;
        std::optional<AccessibilityValue> parameter;
        Type type;
        std::optional<AccessibilityValue> expected;  // none: only the type is known
    };
    const std::vector<Case> cases = {
        {"text", textArea, "AXValue", std::nullopt, Type::text, "Hello"},
        {"attributed text with the font of each run", textArea, "AXAttributedStringForRange", AccessibilityRange{1, 4},
         Type::attributedText, AccessibilityAttributedText{"ello", {{{0, 2}, "Helvetica", 13}, {{2, 2}, "Menlo", 12}}}},
        {"Boolean", textArea, "AXFocused", std::nullopt, Type::number, true},
        {"integer", textArea, "AXNumberOfCharacters", std::nullopt, Type::number, 5},
        {"range", textArea, "AXSelectedTextRange", std::nullopt, Type::range, AccessibilityRange{5, 0}},
        {"rectangle", textArea, "AXFrame", std::nullopt, Type::rect, foundation::Rect{80, 88, 720, 440}},
        {"point", textArea, "AXPosition", std::nullopt, Type::point, foundation::Point{80, 88}},
        {"size", textArea, "AXSize", std::nullopt, Type::size, foundation::Size{720, 440}},
        {"element", textArea, "AXWindow", std::nullopt, Type::element, fixture.handle(standard.textEdit.window)},
        {"array of two elements and a text", odd, "AXLinkedUIElements", std::nullopt, Type::array,
         AccessibilityArray{fixture.handle(textArea), fixture.handle(standard.textEdit.singleLineField), "caption"}},
        {"URL", standard.safari.webArea, "AXURL", std::nullopt, Type::url,
         AccessibilityURL{"https://accounts.example.com/signin"}},
        {"text holding a URL", odd, "AXURL", std::nullopt, Type::text, "https://example.com/page"},
        {"font dictionary", textArea, "AXFont", std::nullopt, Type::dictionary,
         AccessibilityDictionary{{"AXFontName", "Helvetica"}, {"AXFontSize", 13.0}}},
        {"marker range", standard.safari.webArea, "AXSelectedTextMarkerRange", std::nullopt, Type::textMarkerRange,
         std::nullopt},
        {"object of unknown type", odd, "AXValue", std::nullopt, Type::unknown,
         AccessibilityUnknownObject{"AXValueRef"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto value = entry.parameter ? fixture.read(entry.element, entry.attribute, *entry.parameter)
                                           : fixture.read(entry.element, entry.attribute);
        ASSERT_TRUE(value.ok()) << ::testing::PrintToString(value.error());
        EXPECT_EQ(value->type(), entry.type);
        if (entry.expected) {
            EXPECT_EQ(*value, *entry.expected);
        }
    }

    const auto failing = fixture.read(odd, "AXDescription");
    ASSERT_FALSE(failing.ok());
    EXPECT_EQ(failing.error(), AccessibilityError::cannotComplete);
    const auto names = fixture.accessibility.attributeNames(fixture.handle(odd));
    ASSERT_TRUE(names.ok());
    EXPECT_NE(std::ranges::find(*names, "AXDescription"), names->end()) << "a failing attribute is still listed";
    EXPECT_EQ(fixture.read(textArea, "AXNoSuchAttribute").error(), AccessibilityError::attributeUnsupported);
}

TEST(SimulatedAccessibilityTest, WithTrustWithdrawnEveryRequestFails)
{
    SimulatedDesktopFixture fixture;
    Accessibility& accessibility = fixture.accessibility;
    const AccessibilityElement field = fixture.handle(fixture.standard.textEdit.textArea);
    const AccessibilityElement systemWide = accessibility.systemWideElement();
    ASSERT_TRUE(accessibility.attributeValue(systemWide, "AXFocusedUIElement").ok());

    fixture.accessibility.setTrusted(false);
    EXPECT_FALSE(accessibility.isProcessTrusted());
    EXPECT_EQ(accessibility.attributeValue(systemWide, "AXFocusedUIElement").error(), AccessibilityError::notTrusted);
    EXPECT_FALSE(accessibility.attributeNames(field).ok());
    EXPECT_FALSE(accessibility.attributeValue(field, "AXValue").ok());
    EXPECT_FALSE(accessibility.parameterizedAttributeNames(field).ok());
    EXPECT_FALSE(accessibility.parameterizedAttributeValue(field, "AXStringForRange", AccessibilityRange{0, 0}).ok());
    EXPECT_FALSE(accessibility.setAttributeValue(field, "AXValue", "changed").ok());
    EXPECT_FALSE(accessibility.elementAtPosition(systemWide, {300, 300}).ok());
    EXPECT_FALSE(accessibility.processIdentifier(field).ok());
    EXPECT_FALSE(accessibility.createObserver(fixture.standard.textEdit.process, {}).ok());
    EXPECT_EQ(fixture.desktop.textField(fixture.standard.textEdit.textArea).text, "");

    fixture.accessibility.setTrusted(true);
    EXPECT_TRUE(accessibility.attributeValue(field, "AXValue").ok());
}

TEST(SimulatedAccessibilityTest, HandlesAreEqualForOneElementObjectAndHashDeterministically)
{
    SimulatedDesktopFixture fixture;
    Accessibility& accessibility = fixture.accessibility;
    const auto focused = [&]() -> AccessibilityElement {
        return *accessibility.attributeValue(accessibility.systemWideElement(), "AXFocusedUIElement")
                    ->as<AccessibilityElement>();
    };
    const AccessibilityElement first = focused();
    const AccessibilityElement second = focused();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.hash(), second.hash());
    EXPECT_EQ((std::unordered_set<AccessibilityElement>{first, second}.size()), 1U);
    EXPECT_NE(first, fixture.handle(fixture.standard.textEdit.singleLineField));

    SimulatedDesktopFixture sameDesktop;
    EXPECT_EQ(sameDesktop.handle(sameDesktop.standard.textEdit.textArea).hash(), first.hash())
        << "the same desktop built again hashes its elements alike";

    fixture.desktop.replaceElementObject(fixture.standard.textEdit.textArea);
    const AccessibilityElement replaced = focused();
    EXPECT_NE(replaced, first);
    EXPECT_NE(replaced.hash(), first.hash());
    EXPECT_EQ(accessibility.attributeValue(first, "AXValue").error(), AccessibilityError::invalidElement);
    EXPECT_TRUE(accessibility.attributeValue(replaced, "AXValue").ok());

    EXPECT_EQ(accessibility.processIdentifier(replaced).optional(), fixture.standard.textEdit.process);
    fixture.desktop.setProcessIdentifierReadFails(fixture.standard.textEdit.textArea, true);
    EXPECT_FALSE(accessibility.processIdentifier(replaced).ok());
    EXPECT_FALSE(accessibility.processIdentifier(accessibility.applicationElement(99999)).ok());
}

// Observers -----------------------------------------------------------------------------

struct Delivery {
    AccessibilityElement element;
    std::string notification;
    void* context;

    bool operator==(const Delivery&) const = default;
};

// TextEdit observed as the focus tracker observes it: the focus notifications on the
// application element, selection and value on the focused text area.
class ObservedTextEdit {
public:
    explicit ObservedTextEdit(SimulatedDesktopFixture& fixture) : fixture_(fixture)
    {
        auto created = fixture.accessibility.createObserver(
            fixture.standard.textEdit.process,
            [this](const AccessibilityElement& element, std::string_view notification, void* context) {
                deliveries.push_back({element, std::string(notification), context});
            });
        observer = std::move(created).value();
        const AccessibilityElement application = fixture.accessibility.applicationElement(textEdit().process);
        const AccessibilityElement textArea = fixture.handle(textEdit().textArea);
        EXPECT_TRUE(observer->addNotification(application, "AXFocusedUIElementChanged", &applicationContext).ok());
        EXPECT_TRUE(observer->addNotification(application, "AXFocusedWindowChanged", &applicationContext).ok());
        EXPECT_TRUE(observer->addNotification(textArea, "AXSelectedTextChanged", &fieldContext).ok());
        EXPECT_TRUE(observer->addNotification(textArea, "AXValueChanged", &fieldContext).ok());
        observer->attachToMainLoop();
    }

    const StandardSimulatedDesktop::TextEdit& textEdit() const { return fixture_.standard.textEdit; }
    Delivery fieldDelivery(std::string notification)
    {
        return {fixture_.handle(textEdit().textArea), std::move(notification), &fieldContext};
    }

    int applicationContext = 1;
    int fieldContext = 2;
    std::unique_ptr<AccessibilityObserver> observer;
    std::vector<Delivery> deliveries;

private:
    SimulatedDesktopFixture& fixture_;
};

TEST(SimulatedAccessibilityTest, NotificationsArriveAfterTheCausingCallInTheOrderOfTheChanges)
{
    SimulatedDesktopFixture fixture;
    ObservedTextEdit observed(fixture);
    const auto& textEdit = fixture.standard.textEdit;

    ASSERT_TRUE(fixture.accessibility.setAttributeValue(fixture.handle(textEdit.textArea), "AXValue", "Hi").ok());
    EXPECT_TRUE(observed.deliveries.empty()) << "nothing arrives inside the call";
    ASSERT_TRUE(
        fixture.accessibility
            .setAttributeValue(fixture.handle(textEdit.textArea), "AXSelectedTextRange", AccessibilityRange{0, 1})
            .ok());
    fixture.desktop.focus(textEdit.singleLineField);
    // A field in another window moves the focused window first.
    const ElementId inspector = fixture.desktop.addWindow(textEdit.process, {"Inspector", {820, 60, 200, 300}});
    const ElementId spacing = fixture.desktop.addTextField(inspector, {.frame = {830, 100, 100, 24}});
    fixture.desktop.focus(spacing);
    // Changes nobody registered for: another field of the process, and another process.
    fixture.desktop.setText(textEdit.singleLineField, "find me");
    fixture.desktop.setText(fixture.standard.calendar.titleField, "Lunch");
    fixture.executor.runUntilIdle();

    const std::vector<Delivery> expected = {
        observed.fieldDelivery("AXValueChanged"),
        observed.fieldDelivery("AXSelectedTextChanged"),
        observed.fieldDelivery("AXSelectedTextChanged"),
        {fixture.handle(textEdit.singleLineField), "AXFocusedUIElementChanged", &observed.applicationContext},
        {fixture.handle(inspector), "AXFocusedWindowChanged", &observed.applicationContext},
        {fixture.handle(spacing), "AXFocusedUIElementChanged", &observed.applicationContext},
    };
    EXPECT_EQ(observed.deliveries, expected);

    // A notification fired by the test arrives like a real one.
    observed.deliveries.clear();
    fixture.accessibility.postNotification(textEdit.textArea, "AXValueChanged");
    fixture.accessibility.postNotification(textEdit.textArea, "AXTitleChanged");
    fixture.executor.runUntilIdle();
    EXPECT_EQ(observed.deliveries, std::vector<Delivery>{observed.fieldDelivery("AXValueChanged")});
}

TEST(SimulatedAccessibilityTest, NothingQueuedArrivesAfterARemovalADetachOrTheObserversEnd)
{
    struct Case {
        std::string name;
        std::function<void(ObservedTextEdit&, SimulatedDesktopFixture&)> stop;
        bool queuedArrive;  // the changes made before the stop
        bool laterArrive;  // the changes made after it
    };
    const std::vector<Case> cases = {
        {"removal",
         [](ObservedTextEdit& observed, SimulatedDesktopFixture& fixture) {
             const AccessibilityElement field = fixture.handle(observed.textEdit().textArea);
             EXPECT_TRUE(observed.observer->removeNotification(field, "AXValueChanged").ok());
             EXPECT_TRUE(observed.observer->removeNotification(field, "AXSelectedTextChanged").ok());
         },
         false, false},
        {"detach",
         [](ObservedTextEdit& observed, SimulatedDesktopFixture&) { observed.observer->detachFromMainLoop(); }, false,
         false},
        {"detach and attach again",
         [](ObservedTextEdit& observed, SimulatedDesktopFixture&) {
             observed.observer->detachFromMainLoop();
             observed.observer->attachToMainLoop();
         },
         false, true},
        {"destruction", [](ObservedTextEdit& observed, SimulatedDesktopFixture&) { observed.observer.reset(); }, false,
         false},
        // The registration named the old element object; what it queued still arrives.
        {"replaced element object",
         [](ObservedTextEdit& observed, SimulatedDesktopFixture& fixture) {
             fixture.desktop.replaceElementObject(observed.textEdit().textArea);
         },
         true, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SimulatedDesktopFixture fixture;
        ObservedTextEdit observed(fixture);
        const ElementId textArea = observed.textEdit().textArea;
        const AccessibilityElement before = fixture.handle(textArea);
        fixture.desktop.setText(textArea, "queued");
        entry.stop(observed, fixture);
        fixture.desktop.setText(textArea, "after");
        fixture.executor.runUntilIdle();

        std::vector<Delivery> expected;
        for (const auto& [arrive, element] :
             {std::pair{entry.queuedArrive, before}, std::pair{entry.laterArrive, fixture.handle(textArea)}}) {
            if (arrive) {
                expected.push_back({element, "AXValueChanged", &observed.fieldContext});
                expected.push_back({element, "AXSelectedTextChanged", &observed.fieldContext});
            }
        }
        EXPECT_EQ(observed.deliveries, expected);
    }
}

TEST(SimulatedAccessibilityTest, RegistrationsAreLoggedAndRefusedWhereTheyCannotHold)
{
    SimulatedDesktopFixture fixture;
    SimulatedAccessibility& accessibility = fixture.accessibility;
    const auto& textEdit = fixture.standard.textEdit;
    auto observer = accessibility.createObserver(textEdit.process, [](auto&&...) {}).value();
    const AccessibilityElement field = fixture.handle(textEdit.textArea);
    const AccessibilityElement otherProcess = fixture.handle(fixture.standard.calendar.titleField);

    EXPECT_TRUE(observer->addNotification(field, "AXValueChanged", nullptr).ok());
    EXPECT_FALSE(observer->addNotification(field, "AXValueChanged", nullptr).ok()) << "registered already";
    EXPECT_FALSE(observer->addNotification(otherProcess, "AXValueChanged", nullptr).ok());
    EXPECT_TRUE(observer->removeNotification(field, "AXValueChanged").ok());
    EXPECT_FALSE(observer->removeNotification(field, "AXValueChanged").ok()) << "not registered";

    using Change = SimulatedAccessibility::RegistrationChange;
    const std::vector<Change> expected = {
        {textEdit.process, field, "AXValueChanged", true, true},
        {textEdit.process, field, "AXValueChanged", true, false},
        {textEdit.process, otherProcess, "AXValueChanged", true, false},
        {textEdit.process, field, "AXValueChanged", false, true},
        {textEdit.process, field, "AXValueChanged", false, false},
    };
    EXPECT_EQ(accessibility.registrationLog(), expected);

    accessibility.setObserverCreationFails(true);
    EXPECT_FALSE(accessibility.createObserver(textEdit.process, [](auto&&...) {}).ok());
    accessibility.setObserverCreationFails(false);
    EXPECT_FALSE(accessibility.createObserver(99999, [](auto&&...) {}).ok()) << "no such process";
}

// Writes --------------------------------------------------------------------------------

TEST(SimulatedAccessibilityTest, WritesChangeTheFieldOrAreRefusedAndChangeNothing)
{
    struct Case {
        std::string name;
        std::string attribute;
        AccessibilityValue value;
        bool refusedByScript = false;
        bool accepted;
        std::string text;
        AccessibilityRange selection;
    };
    const std::vector<Case> cases = {
        {"value puts the caret at the end", "AXValue", "Good morning", false, true, "Good morning", {12, 0}},
        {"selection moves the caret", "AXSelectedTextRange", AccessibilityRange{2, 0}, false, true, "Hello", {2, 0}},
        {"selection selects", "AXSelectedTextRange", AccessibilityRange{1, 3}, false, true, "Hello", {1, 3}},
        {"selection past the end", "AXSelectedTextRange", AccessibilityRange{3, 3}, false, false, "Hello", {5, 0}},
        {"negative selection", "AXSelectedTextRange", AccessibilityRange{-1, 1}, false, false, "Hello", {5, 0}},
        {"value of the wrong type", "AXValue", 42, false, false, "Hello", {5, 0}},
        {"value refused by the application", "AXValue", "Bye", true, false, "Hello", {5, 0}},
        {"attribute that cannot be written", "AXFrame", foundation::Rect{0, 0, 10, 10}, false, false, "Hello", {5, 0}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SimulatedDesktopFixture fixture;
        const ElementId textArea = fixture.standard.textEdit.textArea;
        fixture.desktop.setText(textArea, "Hello");
        if (entry.refusedByScript) {
            fixture.desktop.setWriteAccepted(textArea, entry.attribute, false);
        }
        const auto written =
            fixture.accessibility.setAttributeValue(fixture.handle(textArea), entry.attribute, entry.value);
        EXPECT_EQ(written.ok(), entry.accepted);
        EXPECT_EQ(fixture.desktop.textField(textArea).text, entry.text);
        EXPECT_EQ(fixture.desktop.textField(textArea).selection, entry.selection);
        const std::vector<SimulatedAccessibility::AttributeWrite> log = {
            {fixture.handle(textArea), entry.attribute, entry.value, entry.accepted}};
        EXPECT_EQ(fixture.accessibility.attributeWrites(), log);
    }
}

TEST(SimulatedAccessibilityTest, TextEditsReplaceARangeInPlaceOrAreRefusedAndChangeNothing)
{
    struct Case {
        std::string name;
        AccessibilityRange range;
        std::string text;
        std::function<void(SimulatedDesktopFixture&, ElementId)> setUp;
        bool accepted;
        std::string result;
        AccessibilityRange selection;
    };
    const auto none = [](SimulatedDesktopFixture&, ElementId) {};
    const std::vector<Case> cases = {
        {"insertion at the caret", {6, 0}, "there ", none, true, "Hello there 👍🏽 world", {12, 0}},
        {"deletion", {0, 6}, "", none, true, "👍🏽 world", {0, 0}},
        {"replacement after an emoji of four units", {11, 5}, "earth", none, true, "Hello 👍🏽 earth", {16, 0}},
        {"an application that leaves the caret at the end",
         {0, 0},
         "Oh, ",
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             fixture.desktop.setProviderBehaviours(field, {.editsPutCaretAtEnd = true});
         },
         true,
         "Oh, Hello 👍🏽 world",
         {20, 0}},
        {"range that splits the emoji", {7, 1}, "x", none, false, "Hello 👍🏽 world", {6, 0}},
        {"range past the end", {14, 3}, "x", none, false, "Hello 👍🏽 world", {6, 0}},
        {"value refused by the application",
         {6, 0},
         "x",
         [](SimulatedDesktopFixture& fixture, ElementId field) {
             fixture.desktop.setWriteAccepted(field, "AXValue", false);
         },
         false,
         "Hello 👍🏽 world",
         {6, 0}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        SimulatedDesktopFixture fixture;
        const ElementId textArea = fixture.standard.textEdit.textArea;
        fixture.desktop.setText(textArea, "Hello 👍🏽 world");
        fixture.desktop.setSelection(textArea, 6, 0);
        entry.setUp(fixture, textArea);
        const auto edited = fixture.accessibility.replaceText(fixture.handle(textArea), entry.range, entry.text);
        EXPECT_EQ(edited.ok(), entry.accepted);
        EXPECT_EQ(fixture.desktop.textField(textArea).text, entry.result);
        EXPECT_EQ(fixture.desktop.textField(textArea).selection, entry.selection);
        const std::vector<SimulatedAccessibility::TextEdit> log = {
            {fixture.handle(textArea), entry.range, entry.text, entry.accepted}};
        EXPECT_EQ(fixture.accessibility.textEdits(), log);
        EXPECT_TRUE(fixture.accessibility.attributeWrites().empty());
    }
    // An element without text.
    SimulatedDesktopFixture fixture;
    EXPECT_FALSE(fixture.accessibility.replaceText(fixture.handle(fixture.standard.textEdit.window), {0, 0}, "x"));
}

TEST(SimulatedAccessibilityTest, ManualAccessibilityWakesASleepingApplication)
{
    SimulatedDesktopFixture fixture;
    Accessibility& accessibility = fixture.accessibility;
    const auto& chrome = fixture.standard.chrome;
    const AccessibilityElement application = accessibility.applicationElement(chrome.process);
    EXPECT_EQ(accessibility.attributeValue(application, "AXChildren")->as<AccessibilityArray>()->size(), 0U);
    EXPECT_FALSE(accessibility.attributeValue(application, "AXFocusedUIElement").ok());

    ASSERT_TRUE(accessibility.setAttributeValue(application, "AXManualAccessibility", true).ok());
    EXPECT_EQ(*accessibility.attributeValue(application, "AXChildren"),
              AccessibilityValue(AccessibilityArray{fixture.handle(chrome.window)}));
    EXPECT_EQ(*accessibility.attributeValue(application, "AXFocusedUIElement"),
              AccessibilityValue(fixture.handle(chrome.textArea)));
    EXPECT_TRUE(accessibility.setAttributeValue(fixture.handle(chrome.textArea), "AXManualAccessibility", true).ok());

    EXPECT_FALSE(accessibility
                     .setAttributeValue(accessibility.applicationElement(fixture.standard.textEdit.process),
                                        "AXManualAccessibility", true)
                     .ok())
        << "an application that is no Chromium shell refuses it";
}

// Cost, counters, trust ------------------------------------------------------------------

TEST(SimulatedAccessibilityTest, RequestCostPassesUptimeWithoutRunningOtherWorkAndRequestsAreCounted)
{
    SimulatedDesktopFixture fixture;
    const ElementId textArea = fixture.standard.textEdit.textArea;
    fixture.desktop.setRequestCost(textArea, 0.002);
    bool timerRan = false;
    fixture.executor.runAfter(0.001, [&] { timerRan = true; });
    const double start = fixture.executor.uptime();

    for (const char* attribute : {"AXRole", "AXValue", "AXFrame"}) {
        EXPECT_TRUE(fixture.read(textArea, attribute).ok());
    }
    EXPECT_NEAR(fixture.executor.uptime() - start, 0.006, 1e-9);
    EXPECT_FALSE(timerRan);
    EXPECT_EQ(fixture.accessibility.requestCount(textArea, SimulatedAccessibility::Request::attributeValue), 3U);
    EXPECT_EQ(fixture.accessibility.requestCount(textArea), 3U);
    EXPECT_EQ(fixture.accessibility.requestCount(), 3U);

    fixture.accessibility.resetRequestCounts();
    EXPECT_EQ(fixture.accessibility.requestCount(textArea), 0U);
    EXPECT_EQ(fixture.accessibility.requestCount(), 0U);
    fixture.executor.runUntilIdle();
    EXPECT_TRUE(timerRan);
}

TEST(SimulatedAccessibilityTest, TrustAnswersTheGrantAndChangesReachSubscribersOnTheChangingThread)
{
    SimulatedDesktopFixture fixture;
    SimulatedAccessibility& accessibility = fixture.accessibility;
    EXPECT_TRUE(accessibility.isProcessTrusted());
    EXPECT_TRUE(accessibility.isProcessTrustedPrompting());
    EXPECT_EQ(accessibility.trustPromptCount(), 1U);

    std::vector<std::thread::id> notifiedOn;
    foundation::Subscription subscription =
        accessibility.observeTrustChanges([&] { notifiedOn.push_back(std::this_thread::get_id()); });
    std::thread::id changer;
    std::thread([&] {
        changer = std::this_thread::get_id();
        accessibility.setTrusted(false);
        accessibility.setTrusted(false);  // no change
        accessibility.setTrusted(true);
    }).join();
    EXPECT_EQ(notifiedOn, (std::vector<std::thread::id>{changer, changer}));
    EXPECT_TRUE(accessibility.isProcessTrusted());

    accessibility.setTrusted(false);
    EXPECT_FALSE(accessibility.isProcessTrusted());
    EXPECT_FALSE(accessibility.isProcessTrustedPrompting());
    EXPECT_EQ(accessibility.trustPromptCount(), 2U);
    EXPECT_EQ(notifiedOn.size(), 3U);

    subscription.cancel();
    accessibility.setTrusted(true);
    EXPECT_EQ(notifiedOn.size(), 3U);
}

}  // namespace
}  // namespace quillora::platform
