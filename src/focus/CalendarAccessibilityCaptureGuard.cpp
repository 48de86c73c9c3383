#include "focus/CalendarAccessibilityCaptureGuard.h"

#include <set>
#include <string_view>
#include <utility>

#include "focus/AccessibilityElementAccess.h"

namespace quillora {

namespace {

constexpr std::string_view calendarBundleIdentifier = "com.apple.iCal";

std::unique_ptr<CalendarAccessibilityCaptureGuard>& sharedGuard()
{
    static std::unique_ptr<CalendarAccessibilityCaptureGuard> guard;
    return guard;
}

const std::set<std::string, std::less<>>& dateTimeControlIdentifiers()
{
    static const std::set<std::string, std::less<>> identifiers{"date-time-button", "start-datepicker",
                                                                "start-timepicker", "end-datepicker", "end-timepicker"};
    return identifiers;
}

const std::set<std::string, std::less<>>& textEntryRoles()
{
    static const std::set<std::string, std::less<>> roles{"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"};
    return roles;
}

}  // namespace

CalendarAccessibilityCaptureGuard::CalendarAccessibilityCaptureGuard(platform::EventTaps& eventTaps,
                                                                     platform::Workspace& workspace,
                                                                     platform::Accessibility& accessibility)
    : eventTaps_(eventTaps), workspace_(workspace), accessibility_(accessibility),
      systemElement_(accessibility.systemWideElement())
{
}

CalendarAccessibilityCaptureGuard* CalendarAccessibilityCaptureGuard::shared() { return sharedGuard().get(); }

void CalendarAccessibilityCaptureGuard::installShared(std::unique_ptr<CalendarAccessibilityCaptureGuard> guard)
{
    sharedGuard() = std::move(guard);
}

void CalendarAccessibilityCaptureGuard::start()
{
    if (tap_) {
        return;
    }
    // The tap lives as long as the guard, which lives for the process; the guard outlives it.
    tap_ = eventTaps_.createSessionTap(
        platform::eventMask::leftAndRightMouseDown, platform::EventTapOptions::listenOnly,
        [this](platform::InputEventType type,
               const platform::InputEvent& event) -> std::optional<platform::InputEvent> {
            if (type == platform::InputEventType::leftMouseDown || type == platform::InputEventType::rightMouseDown) {
                handleClick(event.location);
            }
            return event;
        });
    if (!tap_) {
        return;
    }
    tap_->attachToMainLoop();
    tap_->setEnabled(true);
}

void CalendarAccessibilityCaptureGuard::handleClick(foundation::Point location)
{
    std::optional<std::string> bundleIdentifier;
    if (auto frontmost = workspace_.frontmostApplication()) {
        bundleIdentifier = frontmost->bundleIdentifier;
    }
    // Clicks elsewhere cost no accessibility request while capture runs.
    if (bundleIdentifier != calendarBundleIdentifier && !isSuppressingCapture) {
        return;
    }
    std::optional<std::string> role;
    std::optional<std::string> identifier;
    if (auto element = accessibility_.elementAtPosition(systemElement_, location).optional()) {
        if (auto pid = accessibility_.processIdentifier(*element).optional()) {
            if (auto owner = workspace_.runningApplication(*pid); owner && owner->bundleIdentifier) {
                bundleIdentifier = owner->bundleIdentifier;
            }
        }
        role = axStringAttribute(accessibility_, "AXRole", *element);
        identifier = axStringAttribute(accessibility_, "AXIdentifier", *element);
    }
    isSuppressingCapture = shouldSuppressCalendarCapture(isSuppressingCapture, bundleIdentifier, role, identifier);
}

bool shouldSuppressCalendarCapture(bool isSuppressing, const std::optional<std::string>& bundleIdentifier,
                                   const std::optional<std::string>& role, const std::optional<std::string>& identifier)
{
    if (bundleIdentifier && *bundleIdentifier != calendarBundleIdentifier) {
        return false;
    }
    if (role == "AXDateTimeArea") {
        return true;
    }
    if (identifier && dateTimeControlIdentifiers().contains(*identifier)) {
        return true;
    }
    if (!role) {
        return isSuppressing;
    }
    return textEntryRoles().contains(*role) ? false : isSuppressing;
}

}  // namespace quillora
