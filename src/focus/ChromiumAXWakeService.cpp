#include "focus/ChromiumAXWakeService.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/ChromiumShellBundleIdentifiers.h"
#include "focus/AccessibilityElementAccess.h"
#include "focus/BrowserShellBundleClassifier.h"

namespace quillora {

namespace {

constexpr std::string_view manualAccessibilityAttribute = "AXManualAccessibility";

}  // namespace

ChromiumAXWakeService::ChromiumAXWakeService(platform::Accessibility& accessibility,
                                             ShellClassifier isBrowserShellBacked)
    : accessibility_(accessibility), isBrowserShellBacked_(std::move(isBrowserShellBacked))
{
    if (!isBrowserShellBacked_) {
        isBrowserShellBacked_ = [](const platform::RunningApplication& application) {
            return BrowserShellBundleClassifier::shared().isBrowserShellBacked(application);
        };
    }
}

ChromiumAXWakeOutcome ChromiumAXWakeService::wakeIfNeeded(
    const platform::RunningApplication& application,
    const std::optional<platform::AccessibilityElement>& focusedElement, foundation::WallTime now)
{
    if (!isKnownChromiumShellBundleIdentifier(application.bundleIdentifier) && !isBrowserShellBacked_(application)) {
        return {};
    }
    const platform::ProcessIdentifier pid = application.processIdentifier;

    // A focused element of another process is none of this process's business.
    std::optional<std::string> focusedIdentity;
    if (focusedElement && accessibility_.processIdentifier(*focusedElement).optional() == pid) {
        focusedIdentity = axElementIdentifier(accessibility_, *focusedElement);
    }

    const auto found = records_.find(pid);
    const WakeRecord* previous = found == records_.end() ? nullptr : &found->second;
    const bool wakeApplication =
        !previous || (!previous->applicationIsAwake && now - previous->lastApplicationAttemptedAt >= retryInterval);
    const bool wakeFocused = focusedIdentity && (!previous || previous->lastFocusedElementIdentity != focusedIdentity ||
                                                 now - previous->lastFocusedAttemptedAt >= retryInterval);
    if (!wakeApplication && !wakeFocused) {
        return {true, false, previous->applicationIsAwake || previous->focusedElementIsAwake};
    }

    WakeRecord record = previous ? *previous : WakeRecord{};
    if (!previous) {
        pruneRecordsIfNeeded();
    }
    const platform::AccessibilityElement applicationElement = accessibility_.applicationElement(pid);
    if (wakeApplication) {
        const bool answered =
            accessibility_.setAttributeValue(applicationElement, manualAccessibilityAttribute, true).ok();
        // A tree with children has answered even when the write itself was refused.
        const bool hasChildren = !axChildren(accessibility_, applicationElement).empty();
        record.lastApplicationAttemptedAt = now;
        record.applicationIsAwake = record.applicationIsAwake || answered || hasChildren;
    }
    if (wakeFocused) {
        const bool answered =
            accessibility_.setAttributeValue(*focusedElement, manualAccessibilityAttribute, true).ok();
        record.lastFocusedAttemptedAt = now;
        record.focusedElementIsAwake = record.focusedElementIsAwake || answered;
    }
    if (focusedIdentity) {
        record.lastFocusedElementIdentity = focusedIdentity;
    }
    records_[pid] = record;
    return {true, true, record.applicationIsAwake || record.focusedElementIsAwake};
}

void ChromiumAXWakeService::pruneRecordsIfNeeded()
{
    if (records_.size() < maxTrackedProcesses) {
        return;
    }
    std::vector<std::pair<foundation::WallTime, platform::ProcessIdentifier>> byActivity;
    byActivity.reserve(records_.size());
    for (const auto& [pid, record] : records_) {
        byActivity.emplace_back(std::max(record.lastApplicationAttemptedAt, record.lastFocusedAttemptedAt), pid);
    }
    std::sort(byActivity.begin(), byActivity.end());
    const std::size_t excess = records_.size() - (maxTrackedProcesses - 1);
    for (std::size_t index = 0; index < excess && index < byActivity.size(); ++index) {
        records_.erase(byActivity[index].second);
    }
}

}  // namespace quillora
