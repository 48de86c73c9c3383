#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/CompatibilitySupportFacts.h"
#include "core/RawValueEnum.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionWordCountPreset.h"

namespace quillora {

// One row of the built-in compatibility catalogue: how well suggestions work in an
// application or a family of applications, named by bundle identifiers. The catalogue is
// constant; it describes applications and decides nothing about a focused field.
struct CompatibilityCenterEntry {
    // Stored by its case name, like the two enumerations below.
    enum class Status {
        worksInline,
        fallbackOverlay,
        setupRequired,
        sidebarChatOnly,
        terminalPromptOnly,
        unsupportedAX,
        disabledByDefault,
    };
    enum class TabConflictRisk { low, medium, high, reservedByHost };
    enum class ScreenContextFit {
        usuallyUnneeded,
        optional,
        helpfulForWebEditors,
        helpfulForDocumentLayout,
        avoidByDefault,
    };

    std::string id{};
    std::string appName{};
    // Bundle identifiers, or prefix patterns when they end with ".*".
    std::vector<std::string> bundleIdentifiers{};
    Status status = Status::worksInline;
    std::string summary{};
    std::vector<std::string> troubleshootingSteps{};
    TabConflictRisk tabConflictRisk = TabConflictRisk::low;
    ScreenContextFit screenContextFit = ScreenContextFit::usuallyUnneeded;
    std::optional<SuggestionWordCountPreset> suggestedWordCountPreset{};
    std::optional<SuggestionContextMode> suggestedContextMode{};
    std::string suggestedInstructions{};
    CompatibilitySupportFacts supportFacts{};
    // False for web applications used inside browsers, whose rows list every browser: lookup
    // and the default-disabled set skip them.
    bool participatesInBundleLookup = true;

    bool operator==(const CompatibilityCenterEntry&) const = default;

    // The 21 entries in their fixed order. Built once on first use (safely under concurrent
    // first use) and never changed.
    static const std::vector<CompatibilityCenterEntry>& catalog();

    // The first entry taking part in lookup with an identifier equal to the given one
    // (case-sensitive) or a prefix pattern it starts with; null for none or no identifier.
    static const CompatibilityCenterEntry* entryForBundleIdentifier(std::optional<std::string_view> bundleIdentifier);

    // The identifiers (patterns as written) of the entries taking part in lookup whose status
    // keeps autocomplete off until the user turns it on.
    static const std::set<std::string, std::less<>>& defaultDisabledBundleIdentifiers();
};

template <>
inline constexpr std::array<CompatibilityCenterEntry::Status, 7> allCases<CompatibilityCenterEntry::Status>{
    CompatibilityCenterEntry::Status::worksInline,        CompatibilityCenterEntry::Status::fallbackOverlay,
    CompatibilityCenterEntry::Status::setupRequired,      CompatibilityCenterEntry::Status::sidebarChatOnly,
    CompatibilityCenterEntry::Status::terminalPromptOnly, CompatibilityCenterEntry::Status::unsupportedAX,
    CompatibilityCenterEntry::Status::disabledByDefault,
};

constexpr std::string_view toRawValue(CompatibilityCenterEntry::Status status)
{
    switch (status) {
    case CompatibilityCenterEntry::Status::worksInline: return "worksInline";
    case CompatibilityCenterEntry::Status::fallbackOverlay: return "fallbackOverlay";
    case CompatibilityCenterEntry::Status::setupRequired: return "setupRequired";
    case CompatibilityCenterEntry::Status::sidebarChatOnly: return "sidebarChatOnly";
    case CompatibilityCenterEntry::Status::terminalPromptOnly: return "terminalPromptOnly";
    case CompatibilityCenterEntry::Status::unsupportedAX: return "unsupportedAX";
    case CompatibilityCenterEntry::Status::disabledByDefault: return "disabledByDefault";
    }
    return {};
}

template <>
inline constexpr std::array<CompatibilityCenterEntry::TabConflictRisk, 4>
    allCases<CompatibilityCenterEntry::TabConflictRisk>{
        CompatibilityCenterEntry::TabConflictRisk::low,
        CompatibilityCenterEntry::TabConflictRisk::medium,
        CompatibilityCenterEntry::TabConflictRisk::high,
        CompatibilityCenterEntry::TabConflictRisk::reservedByHost,
    };

constexpr std::string_view toRawValue(CompatibilityCenterEntry::TabConflictRisk risk)
{
    switch (risk) {
    case CompatibilityCenterEntry::TabConflictRisk::low: return "low";
    case CompatibilityCenterEntry::TabConflictRisk::medium: return "medium";
    case CompatibilityCenterEntry::TabConflictRisk::high: return "high";
    case CompatibilityCenterEntry::TabConflictRisk::reservedByHost: return "reservedByHost";
    }
    return {};
}

template <>
inline constexpr std::array<CompatibilityCenterEntry::ScreenContextFit, 5>
    allCases<CompatibilityCenterEntry::ScreenContextFit>{
        CompatibilityCenterEntry::ScreenContextFit::usuallyUnneeded,
        CompatibilityCenterEntry::ScreenContextFit::optional,
        CompatibilityCenterEntry::ScreenContextFit::helpfulForWebEditors,
        CompatibilityCenterEntry::ScreenContextFit::helpfulForDocumentLayout,
        CompatibilityCenterEntry::ScreenContextFit::avoidByDefault,
    };

constexpr std::string_view toRawValue(CompatibilityCenterEntry::ScreenContextFit fit)
{
    switch (fit) {
    case CompatibilityCenterEntry::ScreenContextFit::usuallyUnneeded: return "usuallyUnneeded";
    case CompatibilityCenterEntry::ScreenContextFit::optional: return "optional";
    case CompatibilityCenterEntry::ScreenContextFit::helpfulForWebEditors: return "helpfulForWebEditors";
    case CompatibilityCenterEntry::ScreenContextFit::helpfulForDocumentLayout: return "helpfulForDocumentLayout";
    case CompatibilityCenterEntry::ScreenContextFit::avoidByDefault: return "avoidByDefault";
    }
    return {};
}

}  // namespace quillora
