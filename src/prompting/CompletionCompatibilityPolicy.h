#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"
#include "core/FocusedWebContext.h"
#include "core/VerticalAlignmentOffset.h"

namespace quillora {

// How suggestions behave in one focused field: whether they may appear, whether the accept
// key may be taken, whether the text may be learned from, how text is inserted, how the
// ghost text is placed and which extra instruction the prompt carries. A plain value,
// resolved again wherever it is needed.
struct CompletionCompatibilityPolicy {
    enum class OverlayBehavior {
        inline_,  // ghost text drawn at the caret
        textMirror,  // laid out from the field's leading edge
        hidden,  // no ghost text
    };

    bool isCompletionEnabled = true;
    bool allowsTabAcceptance = true;
    bool allowsTrainingCollection = true;
    bool allowsMidlineCompletion = true;
    bool requiresPasteAndMatchStyle = false;
    bool requiresNonBreakingSpace = false;
    // Characters per synthetic key event when text is typed as key events; none means one chunk.
    std::optional<int64_t> stringInjectionChunkSize{};
    bool requiresBackspaceAfterPaste = false;
    OverlayBehavior overlayBehavior = OverlayBehavior::inline_;
    VerticalAlignmentOffset verticalAlignmentOffset{};
    double fontSizeAdjustmentFactor = 1.0;
    bool prefersMonospacedGhostFont = false;
    // The prompt leaves out the application's identity.
    bool omitsEnvironmentContext = false;
    // One instruction sentence the prompt carries as compatibility guidance.
    std::optional<std::string> customInstructions{};
    // Why the field departs from the default.
    std::optional<std::string> reason{};

    bool operator==(const CompletionCompatibilityPolicy&) const = default;

    // Secure fields and password managers: nothing is shown, accepted, learned or named.
    // Other code recognises a blocked field by comparing with this value.
    static CompletionCompatibilityPolicy blocked();
    // Terminals: as blocked, but mirrored text and an instruction not to fight Tab completion.
    static CompletionCompatibilityPolicy terminal();

    // The policy of a field: blocked for secure and password-manager fields, the terminal
    // policy for terminals (by bundle identifier, or an application name containing
    // "terminal" in any case), else the default changed by every matching built-in rule in
    // table order. Pure; any thread.
    static CompletionCompatibilityPolicy resolve(const FocusedInputContext& context);
};

// One row of the built-in rule table. A row without a bundle identifier matches any
// application; a row without web domains matches any page or none.
struct CompatibilityRule {
    std::optional<std::string_view> bundleIdentifier{};
    // The domains of one web service (knownWebDomains); empty for any page.
    std::span<const std::string_view> webDomains{};
    bool includesSubdomains = false;
    void (*apply)(CompletionCompatibilityPolicy&) = nullptr;

    // The bundle identifier is compared exactly; a web row needs a page whose domain is one
    // of the row's, or a subdomain of one when the row includes subdomains.
    bool matches(std::string_view contextBundleIdentifier, const std::optional<FocusedWebContext>& webContext) const;
};

// The built-in rules in the order they apply; later rows override earlier ones.
std::span<const CompatibilityRule> builtInCompatibilityRules();

// The password-manager applications, compared exactly. Built once on first use.
const std::set<std::string, std::less<>>& passwordManagerBundleIdentifiers();

// True for a password-manager application, or a page on a password manager's domain or a
// subdomain of it (only the web context's domain is read).
bool isPasswordManagerContext(std::optional<std::string_view> bundleIdentifier,
                              const std::optional<FocusedWebContext>& webContext);

}  // namespace quillora
