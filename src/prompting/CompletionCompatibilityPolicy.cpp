#include "prompting/CompletionCompatibilityPolicy.h"

#include <algorithm>

#include "core/KnownWebDomains.h"
#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/Text.h"

namespace quillora {
namespace {

using Policy = CompletionCompatibilityPolicy;
using Overlay = CompletionCompatibilityPolicy::OverlayBehavior;

// --- Rule effects shared by several rows ---------------------------------------------------

void applyInlineOverlayRule(Policy& policy) { policy.overlayBehavior = Overlay::inline_; }

void applySpreadsheetRule(Policy& policy)
{
    policy.isCompletionEnabled = false;
    policy.allowsTabAcceptance = false;
    policy.allowsTrainingCollection = false;
    policy.overlayBehavior = Overlay::hidden;
    policy.reason = "Spreadsheet cells do not expose a reliable caret for inline ghost text.";
}

void applyUnreliableCaretEditorRule(Policy& policy)
{
    policy.isCompletionEnabled = false;
    policy.allowsTabAcceptance = false;
    policy.allowsTrainingCollection = false;
    policy.overlayBehavior = Overlay::hidden;
    policy.omitsEnvironmentContext = true;
    policy.reason = "This editor's caret geometry is not reliable enough for inline ghost text.";
}

void applyDocsEditorRule(Policy& policy)
{
    policy.allowsMidlineCompletion = true;
    policy.requiresPasteAndMatchStyle = true;
    policy.requiresBackspaceAfterPaste = true;
    policy.overlayBehavior = Overlay::textMirror;
    policy.fontSizeAdjustmentFactor = 0.96;
    policy.verticalAlignmentOffset = VerticalAlignmentOffset::constant(1.0);
    policy.customInstructions = "Continue only the Google Docs document text at the cursor. Avoid UI labels, menus, "
                                "comments, and browser chrome.";
}

void applyWebMailRule(Policy& policy)
{
    policy.allowsMidlineCompletion = true;
    policy.requiresPasteAndMatchStyle = true;
    policy.verticalAlignmentOffset = VerticalAlignmentOffset::constant(1.0);
    policy.customInstructions = "Continue the email being drafted. Keep the tone concise and context-appropriate.";
}

void applyNotionWebRule(Policy& policy)
{
    policy.allowsMidlineCompletion = true;
    policy.requiresPasteAndMatchStyle = true;
    policy.overlayBehavior = Overlay::textMirror;
    policy.customInstructions =
        "Continue the current Notion block only; do not include page chrome or database UI text.";
}

void applyWebChatRule(Policy& policy)
{
    policy.allowsMidlineCompletion = true;
    policy.requiresPasteAndMatchStyle = true;
    policy.overlayBehavior = Overlay::textMirror;
    policy.customInstructions = "Continue the current message only. Keep it short and conversational.";
}

void applyCodeEditorRule(Policy& policy) { policy.omitsEnvironmentContext = true; }

// --- The rule table --------------------------------------------------------------------------

constexpr CompatibilityRule application(std::string_view bundleIdentifier, void (*apply)(Policy&))
{
    return {.bundleIdentifier = bundleIdentifier, .apply = apply};
}

constexpr CompatibilityRule webPage(std::optional<std::string_view> bundleIdentifier,
                                    std::span<const std::string_view> domains, bool includesSubdomains,
                                    void (*apply)(Policy&))
{
    return {.bundleIdentifier = bundleIdentifier,
            .webDomains = domains,
            .includesSubdomains = includesSubdomains,
            .apply = apply};
}

constexpr std::array<CompatibilityRule, 25> kBuiltInRules{
    application("com.apple.TextEdit", applyInlineOverlayRule),
    application("com.google.android.studio", [](Policy& policy) { policy.prefersMonospacedGhostFont = true; }),
    application("com.google.Chrome", applyInlineOverlayRule),
    webPage(std::nullopt, knownWebDomains::google, false, applyInlineOverlayRule),
    application("com.microsoft.Excel", applySpreadsheetRule),
    application("com.sublimetext.4", applyUnreliableCaretEditorRule),
    application("com.apple.Safari",
                [](Policy& policy) {
                    policy.fontSizeAdjustmentFactor = 0.98;
                    policy.verticalAlignmentOffset = VerticalAlignmentOffset::constant(1.0);
                }),
    webPage("com.google.Chrome", knownWebDomains::googleDocs, true, applyDocsEditorRule),
    webPage(std::nullopt, knownWebDomains::googleDocs, true, applyDocsEditorRule),
    webPage(std::nullopt, knownWebDomains::gmail, true, applyWebMailRule),
    webPage(std::nullopt, knownWebDomains::notion, true, applyNotionWebRule),
    webPage(std::nullopt, knownWebDomains::slack, true, applyWebChatRule),
    webPage(std::nullopt, knownWebDomains::discord, true, applyWebChatRule),
    application("com.apple.mail",
                [](Policy& policy) {
                    policy.allowsMidlineCompletion = true;
                    policy.customInstructions = "Continue the current email draft. Prefer concise, natural prose.";
                }),
    application("com.apple.MobileSMS",
                [](Policy& policy) {
                    policy.allowsMidlineCompletion = true;
                    policy.verticalAlignmentOffset = VerticalAlignmentOffset::constant(-7.0);
                    policy.customInstructions = "Continue the current message. Keep it short and conversational.";
                }),
    application("pro.writer.mac",
                [](Policy& policy) {
                    policy.stringInjectionChunkSize = 8;
                    policy.overlayBehavior = Overlay::inline_;
                    policy.customInstructions =
                        "Continue only the current document at the cursor. Preserve prose or Markdown style; avoid "
                        "file-browser chrome and window titles.";
                }),
    application("com.tencent.xinWeChat",
                [](Policy& policy) {
                    policy.stringInjectionChunkSize = 8;
                    policy.customInstructions =
                        "Continue the current WeChat message only. Keep it short and conversational.";
                }),
    application("md.obsidian",
                [](Policy& policy) {
                    policy.overlayBehavior = Overlay::inline_;
                    policy.omitsEnvironmentContext = true;
                    policy.customInstructions =
                        "Continue only the current Obsidian note at the cursor. Preserve Markdown style; avoid vault "
                        "chrome, backlinks, and file-tree text.";
                }),
    application("com.tinyspeck.slackmacgap",
                [](Policy& policy) {
                    policy.allowsMidlineCompletion = true;
                    policy.stringInjectionChunkSize = 8;
                    policy.verticalAlignmentOffset = VerticalAlignmentOffset::lineHeightScale(1.0);
                    policy.overlayBehavior = Overlay::textMirror;
                    policy.customInstructions =
                        "Continue the current Slack message only. Keep it short and conversational.";
                }),
    application("notion.id",
                [](Policy& policy) {
                    policy.allowsMidlineCompletion = true;
                    policy.requiresPasteAndMatchStyle = true;
                    policy.verticalAlignmentOffset = VerticalAlignmentOffset::lineHeightScale(1.0);
                    policy.overlayBehavior = Overlay::textMirror;
                    policy.customInstructions =
                        "Continue the current Notion block only; do not include page chrome or database UI text.";
                }),
    application("com.hnc.Discord",
                [](Policy& policy) {
                    policy.allowsMidlineCompletion = true;
                    policy.stringInjectionChunkSize = 8;
                    policy.verticalAlignmentOffset = VerticalAlignmentOffset::lineHeightPlusConstant(1.0, 2.0);
                    policy.overlayBehavior = Overlay::textMirror;
                    policy.customInstructions =
                        "Continue the current Discord message only. Keep it short and conversational.";
                }),
    application("com.apple.dt.Xcode", applyCodeEditorRule),
    application("com.microsoft.VSCode", applyCodeEditorRule),
    application("com.microsoft.VSCodeInsiders", applyCodeEditorRule),
    application("com.todesktop.230313mzl4w4u92", applyCodeEditorRule),
};

}  // namespace

CompletionCompatibilityPolicy CompletionCompatibilityPolicy::blocked()
{
    return {
        .isCompletionEnabled = false,
        .allowsTabAcceptance = false,
        .allowsTrainingCollection = false,
        .allowsMidlineCompletion = false,
        .requiresPasteAndMatchStyle = false,
        .requiresNonBreakingSpace = false,
        .overlayBehavior = Overlay::hidden,
        .omitsEnvironmentContext = true,
        .reason = "Sensitive or password-manager field blocked.",
    };
}

CompletionCompatibilityPolicy CompletionCompatibilityPolicy::terminal()
{
    Policy policy = blocked();
    policy.overlayBehavior = Overlay::textMirror;
    policy.customInstructions = "Treat this as a terminal prompt. Do not interfere with shell or TUI Tab completion.";
    policy.reason = "Terminal-like fields keep autocomplete and Tab acceptance off by default.";
    return policy;
}

CompletionCompatibilityPolicy CompletionCompatibilityPolicy::resolve(const FocusedInputContext& context)
{
    if (context.isSecure || isPasswordManagerContext(context.bundleIdentifier, context.webContext)) {
        return blocked();
    }
    if (terminalApplicationBundleIdentifiers().contains(context.bundleIdentifier) ||
        foundation::text::containsCaseInsensitive(context.applicationName, "terminal")) {
        return terminal();
    }
    Policy policy;
    for (const CompatibilityRule& rule : kBuiltInRules) {
        if (rule.matches(context.bundleIdentifier, context.webContext)) {
            rule.apply(policy);
        }
    }
    return policy;
}

bool CompatibilityRule::matches(std::string_view contextBundleIdentifier,
                                const std::optional<FocusedWebContext>& webContext) const
{
    if (bundleIdentifier && *bundleIdentifier != contextBundleIdentifier) {
        return false;
    }
    if (webDomains.empty()) {
        return true;
    }
    return webContext && domainMatchesAnyHost(webContext->domain, webDomains, includesSubdomains);
}

std::span<const CompatibilityRule> builtInCompatibilityRules() { return kBuiltInRules; }

const std::set<std::string, std::less<>>& passwordManagerBundleIdentifiers()
{
    static const std::set<std::string, std::less<>> identifiers{
        "com.1password.1password",
        "com.apple.Passwords",
        "com.bitwarden.desktop",
        "com.callpod.keepermac.lite",
        "com.dashlane.Dashlane",
        "com.dashlane.dashlanephonefinal",
        "com.keepersecurity.passwordmanager",
        "com.lastpass.LastPass",
        "com.lastpass.lastpassmacdesktop",
    };
    return identifiers;
}

bool isPasswordManagerContext(std::optional<std::string_view> bundleIdentifier,
                              const std::optional<FocusedWebContext>& webContext)
{
    if (bundleIdentifier && passwordManagerBundleIdentifiers().contains(*bundleIdentifier)) {
        return true;
    }
    return webContext && domainMatchesAnyHost(webContext->domain, knownWebDomains::passwordManagers);
}

}  // namespace quillora
