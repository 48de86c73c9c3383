#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundation/WallTime.h"
#include "platform/Accessibility.h"
#include "platform/AccessibilityElement.h"
#include "platform/Workspace.h"

namespace quillora {

// What one wake call found and did.
struct ChromiumAXWakeOutcome {
    // The application is a Chromium or Electron shell; the other two are false otherwise.
    bool isBrowserShell = false;
    // The call asked the application element or the focused element to expose its tree.
    bool didAttemptWake = false;
    // After the call the process counts as awake.
    bool isAwake = false;

    bool operator==(const ChromiumAXWakeOutcome&) const = default;
};

// Chromium browsers and Electron applications may keep their accessibility tree to themselves
// until asked, by setting "AXManualAccessibility", on the application element and on the
// focused element. The service asks once per process, again after the retry interval while the
// tree has not answered, and for each newly focused element, keeping one record per process so
// that focus polls do not repeat the request. Main thread only.
class ChromiumAXWakeService {
public:
    // Whether an application not known by its bundle identifier is built on a browser shell.
    using ShellClassifier = std::function<bool(const platform::RunningApplication&)>;

    // The classifier defaults to the process's shared one.
    explicit ChromiumAXWakeService(platform::Accessibility& accessibility, ShellClassifier isBrowserShellBacked = {});

    double retryInterval = 10;
    std::size_t maxTrackedProcesses = 128;

    ChromiumAXWakeOutcome wakeIfNeeded(const platform::RunningApplication& application,
                                       const std::optional<platform::AccessibilityElement>& focusedElement,
                                       foundation::WallTime now);

    std::size_t recordCount() const { return records_.size(); }
    bool hasRecord(platform::ProcessIdentifier processIdentifier) const { return records_.contains(processIdentifier); }

private:
    struct WakeRecord {
        foundation::WallTime lastApplicationAttemptedAt = foundation::WallTime::distantPast();
        bool applicationIsAwake = false;
        std::optional<std::string> lastFocusedElementIdentity;
        foundation::WallTime lastFocusedAttemptedAt = foundation::WallTime::distantPast();
        bool focusedElementIsAwake = false;
    };

    // Makes room for one more record by dropping those with the oldest last activity.
    void pruneRecordsIfNeeded();

    platform::Accessibility& accessibility_;
    ShellClassifier isBrowserShellBacked_;
    std::map<platform::ProcessIdentifier, WakeRecord> records_;
};

}  // namespace quillora
