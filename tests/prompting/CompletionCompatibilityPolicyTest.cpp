#include "prompting/CompletionCompatibilityPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/TerminalApplicationBundleIdentifiers.h"

namespace quillora {
namespace {

using Policy = CompletionCompatibilityPolicy;
using Overlay = CompletionCompatibilityPolicy::OverlayBehavior;

FocusedInputContext field(std::string bundleIdentifier, std::optional<std::string> domain = std::nullopt,
                          std::string applicationName = "Editor")
{
    FocusedInputContext context;
    context.applicationName = std::move(applicationName);
    context.bundleIdentifier = std::move(bundleIdentifier);
    if (domain) {
        context.webContext = FocusedWebContext{.domain = *domain};
    }
    return context;
}

TEST(CompletionCompatibilityPolicy, DefaultAndFixedPoliciesHoldTheirExactValues)
{
    const Policy defaults;
    EXPECT_TRUE(defaults.isCompletionEnabled && defaults.allowsTabAcceptance && defaults.allowsTrainingCollection &&
                defaults.allowsMidlineCompletion);
    EXPECT_FALSE(defaults.requiresPasteAndMatchStyle || defaults.requiresNonBreakingSpace ||
                 defaults.requiresBackspaceAfterPaste || defaults.prefersMonospacedGhostFont ||
                 defaults.omitsEnvironmentContext);
    EXPECT_EQ(defaults.stringInjectionChunkSize, std::nullopt);
    EXPECT_EQ(defaults.overlayBehavior, Overlay::inline_);
    EXPECT_EQ(defaults.verticalAlignmentOffset, VerticalAlignmentOffset::none());
    EXPECT_EQ(defaults.fontSizeAdjustmentFactor, 1.0);
    EXPECT_EQ(defaults.customInstructions, std::nullopt);
    EXPECT_EQ(defaults.reason, std::nullopt);

    Policy blocked = defaults;
    blocked.isCompletionEnabled = false;
    blocked.allowsTabAcceptance = false;
    blocked.allowsTrainingCollection = false;
    blocked.allowsMidlineCompletion = false;
    blocked.overlayBehavior = Overlay::hidden;
    blocked.omitsEnvironmentContext = true;
    blocked.reason = "Sensitive or password-manager field blocked.";
    EXPECT_EQ(Policy::blocked(), blocked);

    Policy terminal = blocked;
    terminal.overlayBehavior = Overlay::textMirror;
    terminal.customInstructions = "Treat this as a terminal prompt. Do not interfere with shell or TUI Tab completion.";
    terminal.reason = "Terminal-like fields keep autocomplete and Tab acceptance off by default.";
    EXPECT_EQ(Policy::terminal(), terminal);
}

TEST(CompletionCompatibilityPolicy, SecureFieldsAndPasswordManagersAreBlocked)
{
    FocusedInputContext secureEditor = field("com.microsoft.VSCode");
    secureEditor.isSecure = true;
    FocusedInputContext secureTerminal = field("com.apple.Terminal", std::nullopt, "Terminal");
    secureTerminal.isSecure = true;

    const FocusedInputContext blockedFields[] = {
        secureEditor,
        secureTerminal,
        field("com.1password.1password"),
        field("com.apple.Passwords"),
        field("com.lastpass.lastpassmacdesktop"),
        field("com.google.Chrome", "1password.com"),
        field("com.google.Chrome", "my.1password.com"),
        field("com.apple.Safari", "  www.Bitwarden.com\n"),
        field("org.mozilla.firefox", "www.www.dashlane.com"),
        field("com.google.Chrome", "vault.keepersecurity.com"),
        field("com.google.Chrome", "LASTPASS.COM"),
    };
    for (const FocusedInputContext& context : blockedFields) {
        EXPECT_EQ(Policy::resolve(context), Policy::blocked())
            << context.bundleIdentifier << " " << (context.webContext ? context.webContext->domain : "");
    }

    // Only the exact identifier and the domain or its subdomains count.
    const FocusedInputContext openFields[] = {
        field("com.1Password.1password"),
        field("com.example.app", "notbitwarden.com"),
        field("com.example.app", "bitwarden.com.example.net"),
        field("com.example.app", "bit warden.com"),
        field("com.example.app", ""),
    };
    for (const FocusedInputContext& context : openFields) {
        EXPECT_EQ(Policy::resolve(context), Policy()) << context.bundleIdentifier;
    }
    EXPECT_FALSE(isPasswordManagerContext(std::nullopt, std::nullopt));
    EXPECT_TRUE(isPasswordManagerContext(std::nullopt, FocusedWebContext{.domain = "app.dashlane.com"}));
    EXPECT_EQ(passwordManagerBundleIdentifiers().size(), 9u);
}

TEST(CompletionCompatibilityPolicy, TerminalsGetTheTerminalPolicy)
{
    ASSERT_EQ(terminalApplicationBundleIdentifiers().size(), 11u);
    for (const std::string& identifier : terminalApplicationBundleIdentifiers()) {
        EXPECT_EQ(Policy::resolve(field(identifier)), Policy::terminal()) << identifier;
    }
    EXPECT_TRUE(terminalApplicationBundleIdentifiers().contains("net.kovidgoyal.kitty"));
    EXPECT_TRUE(terminalApplicationBundleIdentifiers().contains("com.mitchellh.ghostty"));
    EXPECT_TRUE(terminalApplicationBundleIdentifiers().contains("com.github.wez.wezterm"));

    // Any application whose name mentions a terminal, in any letter case.
    EXPECT_EQ(Policy::resolve(field("org.example.console", std::nullopt, "Cool TERMINAL Emulator")),
              Policy::terminal());
    EXPECT_EQ(Policy::resolve(field("org.example.console", std::nullopt, "terminally")), Policy::terminal());
    // Membership is case-sensitive.
    EXPECT_EQ(Policy::resolve(field("com.apple.terminal", std::nullopt, "Shell")), Policy());
}

struct RuleCase {
    const char* label;
    std::string bundleIdentifier;
    std::optional<std::string> domain;
    std::function<void(Policy&)> expectedChanges;
};

TEST(CompletionCompatibilityPolicy, BuiltInRulesChangeTheDefaultsInTableOrder)
{
    const auto docsEditor = [](Policy& p) {
        p.requiresPasteAndMatchStyle = true;
        p.requiresBackspaceAfterPaste = true;
        p.overlayBehavior = Overlay::textMirror;
        p.fontSizeAdjustmentFactor = 0.96;
        p.verticalAlignmentOffset = VerticalAlignmentOffset::constant(1.0);
        p.customInstructions = "Continue only the Google Docs document text at the cursor. Avoid UI labels, menus, "
                               "comments, and browser chrome.";
    };
    const auto webChat = [](Policy& p) {
        p.requiresPasteAndMatchStyle = true;
        p.overlayBehavior = Overlay::textMirror;
        p.customInstructions = "Continue the current message only. Keep it short and conversational.";
    };
    const auto codeEditor = [](Policy& p) { p.omitsEnvironmentContext = true; };
    const auto unchanged = [](Policy&) {};

    const RuleCase cases[] = {
        {"no rule", "org.example.writer", std::nullopt, unchanged},
        {"no rule on an unknown page", "org.example.writer", "example.com", unchanged},
        {"TextEdit keeps the inline overlay", "com.apple.TextEdit", std::nullopt, unchanged},
        {"Android Studio", "com.google.android.studio", std::nullopt,
         [](Policy& p) { p.prefersMonospacedGhostFont = true; }},
        {"Chrome on Google's own domain", "com.google.Chrome", "www.google.com", unchanged},
        {"Excel", "com.microsoft.Excel", std::nullopt,
         [](Policy& p) {
             p.isCompletionEnabled = false;
             p.allowsTabAcceptance = false;
             p.allowsTrainingCollection = false;
             p.overlayBehavior = Overlay::hidden;
             p.reason = "Spreadsheet cells do not expose a reliable caret for inline ghost text.";
         }},
        {"Sublime Text", "com.sublimetext.4", std::nullopt,
         [](Policy& p) {
             p.isCompletionEnabled = false;
             p.allowsTabAcceptance = false;
             p.allowsTrainingCollection = false;
             p.overlayBehavior = Overlay::hidden;
             p.omitsEnvironmentContext = true;
             p.reason = "This editor's caret geometry is not reliable enough for inline ghost text.";
         }},
        {"Safari", "com.apple.Safari", std::nullopt,
         [](Policy& p) {
             p.fontSizeAdjustmentFactor = 0.98;
             p.verticalAlignmentOffset = VerticalAlignmentOffset::constant(1.0);
         }},
        {"Chrome on Google Docs overrides Chrome's inline overlay", "com.google.Chrome", "docs.google.com", docsEditor},
        {"Google Docs in another browser", "org.mozilla.firefox", "DOCS.google.com", docsEditor},
        {"Gmail in Safari adds to Safari's rule", "com.apple.Safari", "mail.google.com",
         [](Policy& p) {
             p.fontSizeAdjustmentFactor = 0.98;
             p.requiresPasteAndMatchStyle = true;
             p.verticalAlignmentOffset = VerticalAlignmentOffset::constant(1.0);
             p.customInstructions = "Continue the email being drafted. Keep the tone concise and context-appropriate.";
         }},
        {"Notion on the web", "org.mozilla.firefox", "www.notion.so",
         [](Policy& p) {
             p.requiresPasteAndMatchStyle = true;
             p.overlayBehavior = Overlay::textMirror;
             p.customInstructions =
                 "Continue the current Notion block only; do not include page chrome or database UI text.";
         }},
        {"Slack workspace on the web", "com.google.Chrome", "myteam.slack.com", webChat},
        {"Discord on the web", "com.google.Chrome", "discord.com", webChat},
        {"a look-alike domain is no service", "com.google.Chrome", "notdiscord.com", unchanged},
        {"Mail", "com.apple.mail", std::nullopt,
         [](Policy& p) { p.customInstructions = "Continue the current email draft. Prefer concise, natural prose."; }},
        {"Messages", "com.apple.MobileSMS", std::nullopt,
         [](Policy& p) {
             p.verticalAlignmentOffset = VerticalAlignmentOffset::constant(-7.0);
             p.customInstructions = "Continue the current message. Keep it short and conversational.";
         }},
        {"iA Writer", "pro.writer.mac", std::nullopt,
         [](Policy& p) {
             p.stringInjectionChunkSize = 8;
             p.customInstructions = "Continue only the current document at the cursor. Preserve prose or Markdown "
                                    "style; avoid file-browser chrome and window titles.";
         }},
        {"WeChat", "com.tencent.xinWeChat", std::nullopt,
         [](Policy& p) {
             p.stringInjectionChunkSize = 8;
             p.customInstructions = "Continue the current WeChat message only. Keep it short and conversational.";
         }},
        {"Obsidian", "md.obsidian", std::nullopt,
         [](Policy& p) {
             p.omitsEnvironmentContext = true;
             p.customInstructions = "Continue only the current Obsidian note at the cursor. Preserve Markdown style; "
                                    "avoid vault chrome, backlinks, and file-tree text.";
         }},
        {"Slack app", "com.tinyspeck.slackmacgap", std::nullopt,
         [](Policy& p) {
             p.stringInjectionChunkSize = 8;
             p.verticalAlignmentOffset = VerticalAlignmentOffset::lineHeightScale(1.0);
             p.overlayBehavior = Overlay::textMirror;
             p.customInstructions = "Continue the current Slack message only. Keep it short and conversational.";
         }},
        {"Notion app", "notion.id", std::nullopt,
         [](Policy& p) {
             p.requiresPasteAndMatchStyle = true;
             p.verticalAlignmentOffset = VerticalAlignmentOffset::lineHeightScale(1.0);
             p.overlayBehavior = Overlay::textMirror;
             p.customInstructions =
                 "Continue the current Notion block only; do not include page chrome or database UI text.";
         }},
        {"Discord app", "com.hnc.Discord", std::nullopt,
         [](Policy& p) {
             p.stringInjectionChunkSize = 8;
             p.verticalAlignmentOffset = VerticalAlignmentOffset::lineHeightPlusConstant(1.0, 2.0);
             p.overlayBehavior = Overlay::textMirror;
             p.customInstructions = "Continue the current Discord message only. Keep it short and conversational.";
         }},
        {"Xcode", "com.apple.dt.Xcode", std::nullopt, codeEditor},
        {"VS Code", "com.microsoft.VSCode", std::nullopt, codeEditor},
        {"VS Code Insiders", "com.microsoft.VSCodeInsiders", std::nullopt, codeEditor},
        {"Cursor", "com.todesktop.230313mzl4w4u92", std::nullopt, codeEditor},
        {"Cursor in other letter case", "com.todesktop.230313MZL4W4U92", std::nullopt, unchanged},
    };
    for (const RuleCase& c : cases) {
        Policy expected;
        c.expectedChanges(expected);
        EXPECT_EQ(Policy::resolve(field(c.bundleIdentifier, c.domain)), expected) << c.label;
    }
}

TEST(CompletionCompatibilityPolicy, RuleRowsMatchTheirApplicationAndDomain)
{
    const std::span<const CompatibilityRule> rules = builtInCompatibilityRules();
    ASSERT_EQ(rules.size(), 25u);
    const auto page = [](std::string domain) { return std::optional(FocusedWebContext{.domain = std::move(domain)}); };

    // Google's own domain matches without its subdomains (the row changes nothing visible).
    const CompatibilityRule& google = rules[3];
    EXPECT_TRUE(google.matches("any.app", page("google.com")));
    EXPECT_TRUE(google.matches("any.app", page(" WWW.Google.com")));
    EXPECT_FALSE(google.matches("any.app", page("maps.google.com")));
    EXPECT_FALSE(google.matches("any.app", std::nullopt));

    // Chrome on Google Docs needs both.
    const CompatibilityRule& chromeDocs = rules[7];
    EXPECT_TRUE(chromeDocs.matches("com.google.Chrome", page("docs.google.com")));
    EXPECT_FALSE(chromeDocs.matches("com.google.Chrome", std::nullopt));
    EXPECT_FALSE(chromeDocs.matches("com.apple.Safari", page("docs.google.com")));
    EXPECT_FALSE(chromeDocs.matches("com.google.Chrome", page("docs.google.com.example")));

    // Application rows match any page or none.
    const CompatibilityRule& textEdit = rules[0];
    EXPECT_TRUE(textEdit.matches("com.apple.TextEdit", std::nullopt));
    EXPECT_TRUE(textEdit.matches("com.apple.TextEdit", page("example.com")));
    EXPECT_FALSE(textEdit.matches("com.apple.textedit", std::nullopt));
}

}  // namespace
}  // namespace quillora
