// When the chat application's field is read from keystrokes, and how wide typed text is
// taken to be when the caret is moved ahead of the host.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "focus/CaretSource.h"
#include "focus/FocusTrackingModel.h"
#include "focus/KeystrokeTextFallbackBuffer.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/FocusedFieldFixtures.h"
#include "support/ScriptedFocusedField.h"

namespace quillora {
namespace {

FocusSnapshot weChatSnapshot(std::function<void(FocusedInputSnapshot&)> change)
{
    FocusedInputSnapshot field = testing::fieldSnapshot("");
    field.applicationName = "WeChat";
    field.bundleIdentifier = std::string(weChatBundleIdentifier);
    field.caretQuality = CaretGeometryQuality::estimated;
    change(field);
    FocusSnapshot snapshot = testing::focusSnapshotOf(field);
    snapshot.bundleIdentifier = field.bundleIdentifier;
    return snapshot;
}

TEST(KeystrokeFallbackTest, WhichWeChatSnapshotsAreReadFromKeys)
{
    FocusSnapshot withoutField{.applicationName = "WeChat", .bundleIdentifier = std::string(weChatBundleIdentifier)};
    FocusSnapshot withoutBundle = withoutField;
    withoutBundle.bundleIdentifier.reset();
    FocusSnapshot secure = weChatSnapshot([](FocusedInputSnapshot& field) { field.isSecure = true; });
    secure.capability = FocusCapability::blocked("Secure text input is active.");
    FocusSnapshot blockedRebuilt = weChatSnapshot([](FocusedInputSnapshot& field) {
        field.isSecure = true;
        field.caretSource = std::string(CaretSource::wechatKeystrokeFallback);
    });
    blockedRebuilt.capability = FocusCapability::blocked("Secure text input is active.");

    struct Case {
        const char* name;
        FocusSnapshot snapshot;
        bool shouldUse;
        bool isFallback;
    };
    const std::vector<Case> cases{
        {"no focused input", withoutField, true, true},
        {"no bundle identifier", withoutBundle, false, false},
        {"empty texts, estimated caret", weChatSnapshot([](FocusedInputSnapshot&) {}), true, true},
        {"exact caret",
         weChatSnapshot([](FocusedInputSnapshot& field) { field.caretQuality = CaretGeometryQuality::exact; }), false,
         false},
        {"text before the caret", weChatSnapshot([](FocusedInputSnapshot& field) { field.precedingText = "hi"; }),
         false, false},
        {"text after the caret", weChatSnapshot([](FocusedInputSnapshot& field) { field.trailingText = "hi"; }), false,
         false},
        {"already rebuilt from keys", weChatSnapshot([](FocusedInputSnapshot& field) {
             field.precedingText = "hi";
             field.caretSource = std::string(CaretSource::wechatKeystrokeFallback);
         }),
         false, true},
        {"another application", weChatSnapshot([](FocusedInputSnapshot& field) {
             field.bundleIdentifier = "com.apple.Notes";
             field.caretSource = std::string(CaretSource::wechatKeystrokeFallback);
         }),
         false, false},
        // A password typed there must never become the text of a usable field.
        {"blocked secure field", secure, false, false},
        {"blocked field rebuilt from keys", blockedRebuilt, false, true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(shouldUseWeChatKeystrokeFallback(test.snapshot), test.shouldUse) << test.name;
        EXPECT_EQ(isWeChatKeystrokeFallback(test.snapshot), test.isFallback) << test.name;
    }
}

TEST(KeystrokeFallbackTest, TypedWidthUsesTheObservedWidthOrTheSystemFontOfTheCaretHeight)
{
    foundation::VirtualTimeExecutor executor;
    platform::ScriptedTextMeasurer measurer;  // half the point size per character
    const auto model =
        testing::makeFocusTrackingModel(std::make_shared<testing::ScriptedFocusedField>("hello"), &measurer);
    struct Case {
        double caretHeight;
        std::optional<double> observedCharWidth;
        double width;
    };
    const std::vector<Case> cases{
        {20, std::nullopt, 16},  // 16-point font
        {3, std::nullopt, 14},  // 14 points for a caret of 4 points or less
        {50, std::nullopt, 28},  // at most 28 points
        {10, std::nullopt, 11},  // at least 11 points
        {20, 0.0, 16},  // an observed width of 0 is no observation
        {20, 7.5, 15},
    };
    for (const Case& test : cases) {
        EXPECT_DOUBLE_EQ(model->estimatedTypedWidth("ab", test.observedCharWidth, test.caretHeight), test.width)
            << test.caretHeight;
    }
}

}  // namespace
}  // namespace quillora
