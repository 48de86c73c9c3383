#include "support/FocusSnapshotForms.h"

#include "core/FocusCapabilityRequirement.h"
#include "focus/CaretSource.h"
#include "foundation/Utf8.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace quillora::testing {

namespace {

using Kind = FocusCapability::Kind;

constexpr std::string_view kSecureReason = "Secure text input is active.";
constexpr std::string_view kSelectionReason = "Text is currently selected.";

// A form of the tracker's own that carries no field and no inspection.
struct TrackerForm {
    // None where the form has the application's name.
    std::optional<std::string_view> applicationName;
    bool hasBundleIdentifier;
    Kind kind;
    std::string_view reason;
};

constexpr std::array<TrackerForm, 6> kTrackerForms = {{
    {"Accessibility permission missing", false, Kind::blocked, "Accessibility permission is required."},
    {"No active application", false, Kind::unsupported, "No active application."},
    {"No active application", false, Kind::unsupported, "No focused text input"},
    {std::nullopt, true, Kind::blocked, "Quillora is focused."},
    {std::nullopt, true, Kind::unsupported, "Waiting for the browser Accessibility tree to expose the focused field."},
    {std::nullopt, true, Kind::unsupported, "No focused Accessibility element."},
}};

std::string describe(const FocusSnapshot& snapshot)
{
    const Kind kind = snapshot.capability.kind();
    const std::string verdict = kind == Kind::supported ? "supported"
                                : kind == Kind::blocked ? "blocked \"" + snapshot.capability.reason() + "\""
                                                        : "unsupported \"" + snapshot.capability.reason() + "\"";
    return "\"" + snapshot.applicationName + "\" " + verdict + (snapshot.context ? " with" : " without") +
           " a field, " + (snapshot.inspection ? "with" : "without") + " an inspection";
}

::testing::AssertionResult refused(const FocusSnapshot& snapshot, std::string_view why)
{
    return ::testing::AssertionFailure() << describe(snapshot) << ": " << why;
}

// The caret source is one of the known forms, with the quality it names.
bool caretSourceAgrees(const FocusedInputSnapshot& field)
{
    const std::string& source = field.caretSource;
    const bool estimated = field.caretQuality == CaretGeometryQuality::estimated;
    for (const CaretGeometryQuality quality : {CaretGeometryQuality::exact, CaretGeometryQuality::derived}) {
        if (source == CaretSource::primary(quality) || source == CaretSource::deep(quality)) {
            return field.caretQuality == quality;
        }
    }
    if (source == CaretSource::primaryFallback(CaretGeometryQuality::estimated) ||
        source == CaretSource::primaryFallback(std::nullopt) || source == CaretSource::webLineRepair ||
        source == CaretSource::mailComposeEstimated || source == CaretSource::wechatKeystrokeFallback) {
        return estimated;
    }
    return source == CaretSource::mailComposeAX || source == CaretSource::optimistic;
}

::testing::AssertionResult fieldAgrees(const FocusSnapshot& snapshot)
{
    const FocusedInputSnapshot& field = *snapshot.context;
    if (field.applicationName != snapshot.applicationName || field.bundleIdentifier != snapshot.bundleIdentifier) {
        return refused(snapshot, "the field names another application");
    }
    if (field.bundleIdentifier.empty()) {
        return refused(snapshot, "the field has no bundle identifier");
    }
    if (!caretSourceAgrees(field)) {
        return refused(snapshot, "caret source \"" + field.caretSource + "\" with quality " +
                                     std::string(toRawValue(field.caretQuality)));
    }
    if (field.selection.location < 0 || field.selection.length < 0) {
        return refused(snapshot, "a negative selection");
    }
    if (foundation::text::utf16Length(field.precedingText) > 12000 ||
        foundation::text::utf16Length(field.trailingText) > 4096) {
        return refused(snapshot, "a text longer than focus tracking reads");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult inspectionAgrees(const FocusSnapshot& snapshot)
{
    const FocusInspectionSnapshot& inspection = *snapshot.inspection;
    const std::vector<FocusCapabilityRequirement>& missing = inspection.missingCapabilities;
    if (!std::is_sorted(missing.begin(), missing.end()) ||
        std::adjacent_find(missing.begin(), missing.end()) != missing.end()) {
        return refused(snapshot, "missing requirements out of order or repeated");
    }
    const bool chosen = inspection.resolvedElementIdentifier.has_value();
    if (chosen != inspection.resolvedRole.has_value() || (!chosen && inspection.resolvedSubrole)) {
        return refused(snapshot, "a chosen candidate without its identifier or role");
    }
    if (!chosen && missing.size() != allCases<FocusCapabilityRequirement>.size()) {
        return refused(snapshot, "no candidate was chosen but not all four requirements are missing");
    }
    if (inspection.focusedRole.empty()) {
        return refused(snapshot, "the focused element has no role, not even \"Unknown\"");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult isFocusSnapshotForm(const FocusSnapshot& snapshot)
{
    const FocusCapability& capability = snapshot.capability;
    if (!snapshot.inspection) {
        for (const TrackerForm& form : kTrackerForms) {
            if (capability.kind() == form.kind && capability.reason() == form.reason) {
                if (form.applicationName && snapshot.applicationName != *form.applicationName) {
                    return refused(snapshot, "not the form's application name");
                }
                if (snapshot.bundleIdentifier.has_value() != form.hasBundleIdentifier) {
                    return refused(snapshot, "a bundle identifier where the form has none, or none where it has one");
                }
                if (snapshot.context) {
                    return refused(snapshot, "a field in a form without one");
                }
                return ::testing::AssertionSuccess();
            }
        }
        if (!capability.isSupported() || !snapshot.context || !snapshot.bundleIdentifier ||
            snapshot.context->caretSource != CaretSource::wechatKeystrokeFallback) {
            return refused(snapshot, "not a form of the tracker, and no inspection as the resolver's forms have");
        }
        const FocusedInputSnapshot& field = *snapshot.context;
        if (field.role != "AXTextArea" || !field.trailingText.empty() || field.selection.length != 0 ||
            field.selection.location != static_cast<int64_t>(foundation::text::utf16Length(field.precedingText)) ||
            field.elementIdentifier != "wechat-keystroke-fallback:" + std::to_string(field.processIdentifier) ||
            field.isSecure) {
            return refused(snapshot, "not the shape of the WeChat keystroke field");
        }
        return fieldAgrees(snapshot);
    }

    if (!snapshot.bundleIdentifier) {
        return refused(snapshot, "a resolved snapshot without a bundle identifier");
    }
    if (const auto inspection = inspectionAgrees(snapshot); !inspection) {
        return inspection;
    }
    switch (capability.kind()) {
    case Kind::unsupported:
        if (snapshot.context) {
            return refused(snapshot, "an unsupported verdict with a field");
        }
        return capability.reason().empty() ? refused(snapshot, "an unsupported verdict without a reason")
                                           : ::testing::AssertionSuccess();
    case Kind::blocked:
        if (!snapshot.context) {
            return refused(snapshot, "a blocked field without the field");
        }
        if (capability.reason() == kSecureReason
                ? !snapshot.context->isSecure
                : capability.reason() != kSelectionReason || snapshot.context->selection.length <= 0) {
            return refused(snapshot, "a blocked field whose reason its field does not show");
        }
        return fieldAgrees(snapshot);
    case Kind::supported:
        if (!snapshot.context) {
            return refused(snapshot, "supported without a field");
        }
        if (snapshot.context->selection.length != 0 || snapshot.context->isSecure) {
            return refused(snapshot, "supported with a selection or a secure field");
        }
        return fieldAgrees(snapshot);
    }
    return refused(snapshot, "an unknown capability");
}

}  // namespace quillora::testing
