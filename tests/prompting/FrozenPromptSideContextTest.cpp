#include "prompting/FrozenPromptSideContext.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/VirtualTimeExecutor.h"

namespace quillora {
namespace {

using foundation::WallTime;
using SideTexts = FrozenPromptSideContext::SideTexts;

FocusedInputContext mailField(std::string precedingText = "Hello")
{
    FocusedInputContext context;
    context.applicationName = "Mail";
    context.bundleIdentifier = "com.apple.mail";
    context.elementIdentifier = "com.apple.mail-4242-17";
    context.role = "AXTextArea";
    context.precedingText = std::move(precedingText);
    return context;
}

TEST(FrozenPromptSideContext, FieldKeyJoinsTheFieldsIdentityWithRecordSeparators)
{
    FocusedInputContext context = mailField();
    EXPECT_EQ(frozenSideContextFieldKey(context), "com.apple.mail\x1E"
                                                  "AXTextArea\x1E\x1E"
                                                  "com.apple.mail-4242-17\x1E\x1E");

    context.subrole = "AXSearchField";
    context.webContext = FocusedWebContext{.domain = "mail.google.com", .surface = FocusedWebContext::Surface::gmail};
    EXPECT_EQ(frozenSideContextFieldKey(context), "com.apple.mail\x1E"
                                                  "AXTextArea\x1E"
                                                  "AXSearchField\x1E"
                                                  "com.apple.mail-4242-17\x1E"
                                                  "mail.google.com\x1E"
                                                  "gmail");

    // The text in the field is not part of the key.
    EXPECT_EQ(frozenSideContextFieldKey(mailField("Hello")), frozenSideContextFieldKey(mailField("Hello there, Anna")));
}

class FrozenSideContextReuse : public ::testing::Test {
protected:
    FrozenSideContextReuse()
    {
        settings_.isClipboardContextEnabled = true;
        settings_.isScreenContextEnabled = true;
    }

    // One generation's side texts, gathering the current clipboard and screen texts.
    SideTexts resolve(const FocusedInputContext& context, bool historyEnabled = false)
    {
        return FrozenPromptSideContext::resolve(
            held_, context, settings_, historyEnabled, WallTime::now(),
            [this] {
                ++clipboardReads_;
                return clipboard_;
            },
            [this] {
                ++screenReads_;
                return screen_;
            });
    }

    foundation::VirtualTimeExecutor executor_;
    SuggestionSettingsSnapshot settings_;
    std::optional<FrozenPromptSideContext> held_;
    std::optional<std::string> clipboard_ = "first clipboard";
    std::optional<std::string> screen_ = "first screen";
    int clipboardReads_ = 0;
    int screenReads_ = 0;
};

TEST_F(FrozenSideContextReuse, GathersOnceAndRecordsTheSwitches)
{
    const WallTime start = WallTime::now();
    EXPECT_EQ(resolve(mailField(), true), (SideTexts{"first clipboard", "first screen", false}));
    EXPECT_EQ(held_, (FrozenPromptSideContext{
                         .fieldKey = frozenSideContextFieldKey(mailField()),
                         .historyEnabled = true,
                         .clipboardEnabled = true,
                         .screenContextEnabled = true,
                         .clipboardContext = "first clipboard",
                         .visualContextSummary = "first screen",
                         .lastUsedAt = start,
                     }));
}

TEST_F(FrozenSideContextReuse, ReusesWithinTwoSecondsOfTheLastUse)
{
    resolve(mailField());
    clipboard_ = "second clipboard";

    executor_.advance(2.0);
    EXPECT_EQ(resolve(mailField("Hello A")), (SideTexts{"first clipboard", "first screen", true}));
    EXPECT_EQ(held_->lastUsedAt, WallTime::now());

    // Each reuse restarts the window.
    executor_.advance(1.5);
    EXPECT_TRUE(resolve(mailField("Hello An")).reused);
    executor_.advance(1.5);
    EXPECT_TRUE(resolve(mailField("Hello Ann")).reused);
    EXPECT_EQ(clipboardReads_, 1);

    executor_.advance(2.1);
    EXPECT_EQ(resolve(mailField("Hello Anna")), (SideTexts{"second clipboard", "first screen", false}));
    EXPECT_EQ(clipboardReads_, 2);
    EXPECT_EQ(screenReads_, 2);
}

TEST_F(FrozenSideContextReuse, AnotherFieldOrChangedSwitchesGatherAgainAtOnce)
{
    resolve(mailField());

    FocusedInputContext otherField = mailField();
    otherField.elementIdentifier = "com.apple.mail-4242-18";
    executor_.advance(0.5);
    EXPECT_FALSE(resolve(otherField).reused);

    executor_.advance(0.5);
    EXPECT_FALSE(resolve(otherField, /*historyEnabled=*/true).reused);

    settings_.isUltraLightModeEnabled = true;
    executor_.advance(0.5);
    EXPECT_EQ(resolve(otherField, true), (SideTexts{std::nullopt, std::nullopt, false}));
    EXPECT_FALSE(held_->clipboardEnabled);
    EXPECT_FALSE(held_->screenContextEnabled);
    EXPECT_EQ(clipboardReads_, 3);
    EXPECT_EQ(screenReads_, 3);
}

TEST_F(FrozenSideContextReuse, GathersOnlyTheTextsThatAreSwitchedOn)
{
    settings_.isClipboardContextEnabled = false;
    EXPECT_EQ(resolve(mailField()), (SideTexts{std::nullopt, "first screen", false}));
    EXPECT_EQ(clipboardReads_, 0);

    settings_.isClipboardContextEnabled = true;
    settings_.isScreenContextEnabled = false;
    EXPECT_EQ(resolve(mailField()), (SideTexts{"first clipboard", std::nullopt, false}));
    EXPECT_EQ(screenReads_, 1);
}

}  // namespace
}  // namespace quillora
