#include "focus/KeystrokeTextFallback.h"

#include "foundation/Text.h"
#include "support/GeometryPrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using foundation::Size;

TEST(KeystrokeTextFallbackBufferTest, KeepsPrintableCharactersAndTheLastMaximum)
{
    struct Case {
        std::string appended;
        std::string expected;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"\t", "ab", false},  {"\n", "ab", false},          {"\x1B", "ab", false},
        {"c\a", "abc", true}, {"\u00E9", "ab\u00E9", true}, {"", "ab", false},
    };
    for (const Case& c : cases) {
        KeystrokeTextFallbackBuffer buffer{"ab"};
        EXPECT_EQ(buffer.append(c.appended), c.changed) << c.appended;
        EXPECT_EQ(buffer.textBeforeCaret, c.expected) << c.appended;
    }

    KeystrokeTextFallbackBuffer full{std::string(499, 'x') + "y"};
    EXPECT_TRUE(full.append("z\u00E9"));
    EXPECT_EQ(foundation::text::characterCount(full.textBeforeCaret), 500u);
    EXPECT_TRUE(full.textBeforeCaret.ends_with("yz\u00E9"));
}

FocusSnapshot weChatSnapshot(std::optional<FocusedInputSnapshot> field,
                             FocusCapability capability = FocusCapability::supported())
{
    return {"WeChat", std::string(weChatBundleIdentifier), capability, std::move(field), std::nullopt};
}

FocusedInputSnapshot textlessField()
{
    FocusedInputSnapshot field;
    field.bundleIdentifier = std::string(weChatBundleIdentifier);
    field.caretQuality = CaretGeometryQuality::estimated;
    field.caretSource = "estimated primary-fallback";
    return field;
}

TEST(KeystrokeTextFallbackTest, WhichSnapshotsTheBufferMayReplace)
{
    FocusedInputSnapshot withText = textlessField();
    withText.precedingText = "hi";
    FocusedInputSnapshot exactCaret = textlessField();
    exactCaret.caretQuality = CaretGeometryQuality::exact;
    FocusedInputSnapshot secure = textlessField();
    secure.isSecure = true;
    FocusedInputSnapshot rebuilt = withText;
    rebuilt.caretSource = std::string(weChatKeystrokeFallbackCaretSource);
    FocusSnapshot otherApplication = weChatSnapshot(std::nullopt);
    otherApplication.bundleIdentifier = "com.apple.TextEdit";

    struct Case {
        const char* name;
        FocusSnapshot snapshot;
        bool shouldUse;
        bool isFallback;
    };
    const std::vector<Case> cases = {
        {"no field", weChatSnapshot(std::nullopt, FocusCapability::unsupported("x")), true, true},
        {"textless field", weChatSnapshot(textlessField()), true, true},
        {"text before the caret", weChatSnapshot(withText), false, false},
        {"exact caret", weChatSnapshot(exactCaret), false, false},
        {"rebuilt from the buffer", weChatSnapshot(rebuilt), false, true},
        {"secure field", weChatSnapshot(secure), false, false},
        {"blocked", weChatSnapshot(textlessField(), FocusCapability::blocked("Secure text input is active.")), false,
         false},
        {"another application", otherApplication, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldUseWeChatKeystrokeFallback(c.snapshot), c.shouldUse) << c.name;
        EXPECT_EQ(isWeChatKeystrokeFallback(c.snapshot), c.isFallback) << c.name;
    }
}

TEST(KeystrokeTextFallbackTest, FieldAndCaretEstimates)
{
    const Rect input = weChatFallbackInputFrame({0, 0, 1000, 700});
    EXPECT_EQ(input, (Rect{296, 18, 688, 82}));
    EXPECT_EQ(weChatFallbackInputFrame({10, 20, 2000, 2000}), (Rect{366, 38, 1628, 118}));
    EXPECT_EQ(weChatFallbackInputFrame({0, 0, 100, 100}), (Rect{296, 18, 160, 82}));

    const Rect caret = weChatFallbackCaretRect("h", input);
    EXPECT_DOUBLE_EQ(caret.x, 321.4);
    EXPECT_EQ(caret, (Rect{321.4, 64, 2, 18}));
    // Only the last line counts, and the caret stays inside the field.
    EXPECT_DOUBLE_EQ(weChatFallbackCaretRect("first line\nab", input).x, 296 + 18 + 14.8);
    EXPECT_DOUBLE_EQ(weChatFallbackCaretRect(std::string(200, 'x'), {0, 0, 300, 82}).x, 18 + 264);
    EXPECT_DOUBLE_EQ(weChatFallbackCaretRect("x", {0, 0, 20, 82}).x, 18);
    // Right-to-left text grows from the field's right edge.
    EXPECT_DOUBLE_EQ(weChatFallbackCaretRect("\u05E9\u05DC", {0, 0, 300, 82}).x, 300 - 18 - 14.8);
}

TEST(KeystrokeTextFallbackTest, WindowLayout)
{
    const Rect largeScreen{0, 0, 2560, 1440};
    EXPECT_EQ(fittedWindowContentSize({500, 300}, largeScreen, {0, 28}), (Size{620, 420}));
    EXPECT_EQ(fittedWindowContentSize({900, 700}, largeScreen, {0, 28}), (Size{900, 700}));
    // Inset visible width 648 less 48 of chrome leaves 600.
    EXPECT_EQ(fittedWindowContentSize({800, 300}, {0, 0, 696, 900}, {48, 28}), (Size{600, 420}));
    EXPECT_EQ(fittedWindowContentSize({800, 300}, {0, 0, 10, 10}, {48, 28}), (Size{1, 1}));

    const Rect visible{0, 0, 1440, 900};
    EXPECT_EQ(clampedWindowFrame({-100, -100, 3000, 2000}, visible), (Rect{24, 24, 1392, 852}));
    EXPECT_EQ(clampedWindowFrame({0.5, 100.2, 400, 300}, visible), (Rect{24, 100, 401, 301}));
    EXPECT_EQ(clampedWindowFrame({1300, 800, 400, 300}, visible), (Rect{1016, 576, 400, 300}));
    EXPECT_EQ(clampedWindowFrame({100, 100, 400, 300}, visible), (Rect{100, 100, 400, 300}));
}

}  // namespace
}  // namespace quillora
