#include "focus/CaretSource.h"
#include "foundation/Utf8.h"

#include "support/FocusSnapshotForms.h"
#include "support/FocusedFieldFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <tuple>
#include <vector>

namespace quillora {
namespace {

using testing::isFocusSnapshotForm;
using Requirement = FocusCapabilityRequirement;

TEST(CaretSourceTest, QualityNamesAndRoads)
{
    EXPECT_EQ(CaretSource::primary(CaretGeometryQuality::exact), "exact primary");
    EXPECT_EQ(CaretSource::primary(CaretGeometryQuality::derived), "derived primary");
    EXPECT_EQ(CaretSource::primaryFallback(CaretGeometryQuality::estimated), "estimated primary-fallback");
    EXPECT_EQ(CaretSource::primaryFallback(std::nullopt), "unknown primary-fallback");
    EXPECT_EQ(CaretSource::deep(CaretGeometryQuality::exact), "exact deep");
}

FocusSnapshot trackerForm(std::string name, std::optional<std::string> bundle, FocusCapability capability)
{
    return {std::move(name), std::move(bundle), std::move(capability), std::nullopt, std::nullopt};
}

// A Notes field with the caret after "Hello".
FocusedInputSnapshot field(std::string source, CaretGeometryQuality quality)
{
    FocusedInputSnapshot context = testing::fieldSnapshot("Hello");
    context.caretSource = std::move(source);
    context.caretQuality = quality;
    return context;
}

FocusInspectionSnapshot inspection(std::vector<Requirement> missing = {}, bool chosen = true)
{
    FocusInspectionSnapshot record;
    record.focusedElementIdentifier = "com.apple.Notes-4242-77";
    record.focusedRole = "AXTextArea";
    if (chosen) {
        record.resolvedElementIdentifier = record.focusedElementIdentifier;
        record.resolvedRole = "AXTextArea";
    }
    record.missingCapabilities = std::move(missing);
    return record;
}

FocusSnapshot resolved(FocusCapability capability, std::optional<FocusedInputSnapshot> context,
                       FocusInspectionSnapshot record = inspection())
{
    return {"Notes", "com.apple.Notes", std::move(capability), std::move(context), std::move(record)};
}

FocusSnapshot weChat(std::string buffer)
{
    FocusedInputSnapshot context = field("wechatKeystrokeFallback", CaretGeometryQuality::estimated);
    context.applicationName = "WeChat";
    context.bundleIdentifier = "com.tencent.xinWeChat";
    context.elementIdentifier = "wechat-keystroke-fallback:4242";
    context.selection = {static_cast<int64_t>(foundation::text::utf16Length(buffer)), 0};
    context.precedingText = std::move(buffer);
    return {"WeChat", "com.tencent.xinWeChat", FocusCapability::supported(), std::move(context), std::nullopt};
}

TEST(FocusSnapshotFormsTest, AcceptsEveryForm)
{
    FocusedInputSnapshot secure = field("exact primary", CaretGeometryQuality::exact);
    secure.isSecure = true;
    FocusedInputSnapshot selected = field("derived deep", CaretGeometryQuality::derived);
    selected.selection = {2, 3};
    FocusedInputSnapshot mail = field("mailComposeEstimated", CaretGeometryQuality::estimated);
    mail.applicationName = "Mail";
    mail.bundleIdentifier = "com.apple.mail";
    const std::vector<std::pair<std::string_view, FocusSnapshot>> forms = {
        {"no permission", trackerForm("Accessibility permission missing", std::nullopt,
                                      FocusCapability::blocked("Accessibility permission is required."))},
        {"no application",
         trackerForm("No active application", std::nullopt, FocusCapability::unsupported("No active application."))},
        {"before the first poll",
         trackerForm("No active application", std::nullopt, FocusCapability::unsupported("No focused text input"))},
        {"this program", trackerForm("Quillora", "dev.quillora.app", FocusCapability::blocked("Quillora is focused."))},
        {"a browser without a focused element",
         trackerForm(
             "Browser", "com.google.Chrome",
             FocusCapability::unsupported("Waiting for the browser Accessibility tree to expose the focused field."))},
        {"no focused element",
         trackerForm("Unknown", "com.example", FocusCapability::unsupported("No focused Accessibility element."))},
        {"WeChat keystrokes", weChat("h\u00E9")},
        {"no usable field", resolved(FocusCapability::unsupported("Missing text value."), std::nullopt,
                                     inspection({Requirement::textValue}))},
        {"no candidate at all", resolved(FocusCapability::unsupported(
                                             "No nearby text target exposed the required Accessibility capabilities."),
                                         std::nullopt,
                                         inspection({Requirement::textValue, Requirement::selectionRange,
                                                     Requirement::caretBounds, Requirement::editableTarget},
                                                    false))},
        {"a secure field", resolved(FocusCapability::blocked("Secure text input is active."), secure)},
        {"selected text", resolved(FocusCapability::blocked("Text is currently selected."), selected)},
        {"a usable caret", resolved(FocusCapability::supported(), field("exact primary", CaretGeometryQuality::exact))},
        {"an estimated caret",
         resolved(FocusCapability::supported(), field("unknown primary-fallback", CaretGeometryQuality::estimated))},
        {"a repaired web line",
         resolved(FocusCapability::supported(), field("web-line-repair", CaretGeometryQuality::estimated))},
        {"Mail's compose body",
         FocusSnapshot{"Mail", "com.apple.mail", FocusCapability::supported(), mail, inspection()}},
    };
    for (const auto& [label, snapshot] : forms) {
        EXPECT_TRUE(isFocusSnapshotForm(snapshot)) << label;
    }
}

TEST(FocusSnapshotFormsTest, RefusesBrokenInvariants)
{
    const FocusSnapshot usable =
        resolved(FocusCapability::supported(), field("exact primary", CaretGeometryQuality::exact));
    const std::vector<std::pair<std::string_view, std::function<void(FocusSnapshot&)>>> breaks = {
        {"supported with a selection", [](FocusSnapshot& s) { s.context->selection.length = 2; }},
        {"supported in a secure field", [](FocusSnapshot& s) { s.context->isSecure = true; }},
        {"supported without a field", [](FocusSnapshot& s) { s.context.reset(); }},
        {"secure reason on a plain field",
         [](FocusSnapshot& s) { s.capability = FocusCapability::blocked("Secure text input is active."); }},
        {"selection reason without a selection",
         [](FocusSnapshot& s) { s.capability = FocusCapability::blocked("Text is currently selected."); }},
        {"unsupported with a field", [](FocusSnapshot& s) { s.capability = FocusCapability::unsupported("Missing."); }},
        {"a field of another application",
         [](FocusSnapshot& s) { s.context->bundleIdentifier = "com.apple.TextEdit"; }},
        {"an unknown caret source", [](FocusSnapshot& s) { s.context->caretSource = "guessed"; }},
        {"a quality the source does not name",
         [](FocusSnapshot& s) { s.context->caretQuality = CaretGeometryQuality::estimated; }},
        {"an estimated-only source with an exact caret",
         [](FocusSnapshot& s) { s.context->caretSource = "web-line-repair"; }},
        {"a negative selection", [](FocusSnapshot& s) { s.context->selection.location = -1; }},
        {"missing requirements out of order",
         [](FocusSnapshot& s) {
             s.inspection->missingCapabilities = {Requirement::caretBounds, Requirement::textValue};
         }},
        {"no candidate with fewer than four missing",
         [](FocusSnapshot& s) {
             s.inspection->resolvedElementIdentifier.reset();
             s.inspection->resolvedRole.reset();
         }},
        {"no inspection", [](FocusSnapshot& s) { s.inspection.reset(); }},
        {"no bundle identifier", [](FocusSnapshot& s) { s.bundleIdentifier.reset(); }},
        {"a tracker form with a field",
         [](FocusSnapshot& s) {
             s.capability = FocusCapability::unsupported("No focused Accessibility element.");
             s.inspection.reset();
         }},
    };
    for (const auto& [label, breakIt] : breaks) {
        FocusSnapshot snapshot = usable;
        breakIt(snapshot);
        EXPECT_FALSE(isFocusSnapshotForm(snapshot)) << label;
    }
    FocusSnapshot noPermission = trackerForm("Accessibility permission missing", "com.apple.TextEdit",
                                             FocusCapability::blocked("Accessibility permission is required."));
    EXPECT_FALSE(isFocusSnapshotForm(noPermission)) << "a bundle identifier where the form has none";
    FocusSnapshot weChatField = weChat("hi");
    weChatField.context->selection.location = 1;
    EXPECT_FALSE(isFocusSnapshotForm(weChatField)) << "a WeChat caret away from the end of the buffer";
}

}  // namespace
}  // namespace quillora
