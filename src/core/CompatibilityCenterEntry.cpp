#include "core/CompatibilityCenterEntry.h"

#include <algorithm>

#include "core/TerminalApplicationBundleIdentifiers.h"

namespace quillora {
namespace {

using Entry = CompatibilityCenterEntry;
using Status = CompatibilityCenterEntry::Status;
using Risk = CompatibilityCenterEntry::TabConflictRisk;
using Fit = CompatibilityCenterEntry::ScreenContextFit;
using Preset = SuggestionWordCountPreset;
using Mode = SuggestionContextMode;

std::vector<Entry> buildCatalog()
{
    // Support facts, each shared by the entries of one kind of application.
    const CompatibilitySupportFacts mailFacts{
        .workingFieldTypes = {"Subject fields.", "Body composer.", "Reply composer."},
        .unsupportedFieldTypes = {"Account/password dialogs.", "Recipient chips that are not editable text."},
        .caretGeometryQuality = "Usually exact or derived from native AX range geometry.",
        .textExtractionQuality = "Usually complete AX text with reliable selection offsets.",
        .selectionSupport = "Collapsed selections work; highlighted selected text blocks autocomplete.",
        .suffixSupport = "Trailing text is normally available for midline reply completion.",
        .cloudHybridSafety = "Safe after explicit opt-in; only the active autocomplete prompt may be sent.",
        .setupInstructions = {"Grant Accessibility and Keyboard access.",
                              "Restart the mail app after permission changes."},
    };

    const CompatibilitySupportFacts webMailFacts{
        .workingFieldTypes = {"Compose body.", "Subject field when exposed by the browser.", "Reply editor."},
        .unsupportedFieldTypes = {"Recipient chips.", "Hidden iframe editors.", "Password or payment forms."},
        .caretGeometryQuality = "Often exact after AXTextMarker wakeup; may fall back when browser geometry is stale.",
        .textExtractionQuality = "Browser AX text can be sparse or delayed in rich composers.",
        .selectionSupport =
            "Collapsed selections work when the browser exposes them; stale selections force regeneration.",
        .suffixSupport = "Trailing text is used when exposed; web editors need manual midline QA.",
        .cloudHybridSafety =
            "Safe only after opt-in and saved key; screen and clipboard context remain separate opt-ins.",
        .setupInstructions = {"Enable browser Accessibility support where required.",
                              "Reload the compose tab after setup."},
    };

    const CompatibilitySupportFacts messagesFacts{
        .workingFieldTypes = {"Message composer.", "Thread reply field.", "Short note-style input."},
        .unsupportedFieldTypes = {"Secure auth dialogs.", "Emoji pickers.", "Non-text attachment captions."},
        .caretGeometryQuality = "Usually exact in native fields and fallback-safe only for short native composers.",
        .textExtractionQuality = "Short composer text is normally bounded and reliable.",
        .selectionSupport = "Collapsed composer selections work; selected text blocks autocomplete.",
        .suffixSupport = "Trailing text is supported for short midline message edits when AX exposes it.",
        .cloudHybridSafety = "Safe only after explicit opt-in; local suggestions should be preferred for chat speed.",
        .setupInstructions = {"Grant Accessibility and Keyboard access.",
                              "Re-focus the composer after switching rooms."},
    };

    const CompatibilitySupportFacts chatFacts{
        .workingFieldTypes = {"Web-backed message composer.", "Thread reply field when exposed.",
                              "Meeting/chat reply box."},
        .unsupportedFieldTypes = {"Auth dialogs.", "Emoji or command menus.", "Non-text modals.",
                                  "Hidden webview editors."},
        .caretGeometryQuality = "Often fallback or derived because web-backed chat apps can recycle AX nodes.",
        .textExtractionQuality = "Composer text is usually short but can lag after room, channel, or thread switches.",
        .selectionSupport = "Collapsed composer selections work only when the webview exposes a fresh range.",
        .suffixSupport = "Suffix support is field-dependent and needs manual QA after room or thread changes.",
        .cloudHybridSafety =
            "Safe only after explicit opt-in; local suggestions should win for chat speed and privacy.",
        .setupInstructions = {"Grant Accessibility and Keyboard access.",
                              "Re-focus the composer after switching rooms, channels, meetings, or threads."},
    };

    const CompatibilitySupportFacts browserFacts{
        .workingFieldTypes = {"Search fields.", "Text areas.", "Contenteditable editors with AX text."},
        .unsupportedFieldTypes = {"Secure forms.", "Payment fields.",
                                  "Editors that hide text from the accessibility bus."},
        .caretGeometryQuality =
            "Exact/derived when range or text-marker geometry is fresh; fallback overlay otherwise.",
        .textExtractionQuality = "Text can be delayed or sparse in script-heavy pages.",
        .selectionSupport = "Selection support depends on the browser and page editor; stale ranges are dropped.",
        .suffixSupport = "Suffix support is available when AX exposes trailing text and is manually QA-sensitive.",
        .cloudHybridSafety = "Safe only after opt-in; visual and clipboard context stay separate explicit controls.",
        .setupInstructions = {"Grant browser Accessibility access.",
                              "Reload the page after permission or editor changes."},
    };

    const CompatibilitySupportFacts notesFacts{
        .workingFieldTypes = {"Note body.", "Title fields that expose editable text."},
        .unsupportedFieldTypes = {"Locked notes.", "Non-editable preview state.", "Secure account prompts."},
        .caretGeometryQuality = "Usually exact or derived in native Notes fields; long notes need drift QA.",
        .textExtractionQuality = "Usually complete for the active note body and title fields.",
        .selectionSupport = "Collapsed selections work; selected text blocks generation until the caret is clear.",
        .suffixSupport = "Strong midline support when Notes exposes trailing text.",
        .cloudHybridSafety = "Safe after explicit opt-in; screen context can help long note structure when enabled.",
        .setupInstructions = {"Grant Accessibility and Keyboard access.",
                              "Test note body and title fields separately."},
    };

    const CompatibilitySupportFacts textEditFacts{
        .workingFieldTypes = {"Plain document body.", "Rich document body.", "Document title when editable."},
        .unsupportedFieldTypes = {"Non-editable documents.", "System save/open panels.", "Secure account prompts."},
        .caretGeometryQuality = "Usually exact or derived in native TextEdit document fields.",
        .textExtractionQuality = "Usually complete for the active document body.",
        .selectionSupport = "Collapsed selections work; selected text blocks generation until the caret is clear.",
        .suffixSupport = "Strong baseline midline support when trailing text is exposed by the document.",
        .cloudHybridSafety = "Safe after explicit opt-in; screen context is usually unnecessary for short drafts.",
        .setupInstructions = {"Grant Accessibility and Keyboard access.", "Test plain and rich documents separately."},
    };

    const CompatibilitySupportFacts wordFacts{
        .workingFieldTypes = {"Document body when exposed.", "Comments.", "Titles that expose editable text."},
        .unsupportedFieldTypes = {"Protected documents.", "Account prompts.", "Panes with no AX text."},
        .caretGeometryQuality = "Usually usable, but long documents and panes need caret drift QA.",
        .textExtractionQuality = "Document text can be bounded by the active pane or selection state.",
        .selectionSupport = "Collapsed selections work when Word exposes a fresh editable range.",
        .suffixSupport = "Midline support is document-dependent and should be checked in body, comments, and titles.",
        .cloudHybridSafety = "Safe after explicit opt-in; screen context may help document structure when enabled.",
        .setupInstructions = {"Grant Accessibility and Keyboard access.",
                              "Test body, comments, and titles separately."},
    };

    const CompatibilitySupportFacts googleDocsFacts{
        .workingFieldTypes = {"Document body when exposed.", "Comments.", "Titles that expose editable text."},
        .unsupportedFieldTypes = {"Canvas-only editors.", "Hidden iframes.", "Secure forms.", "Account prompts."},
        .caretGeometryQuality = "Browser/editor-specific; exact only when the page exposes fresh AX geometry.",
        .textExtractionQuality = "Document text can be sparse or delayed when the editor virtualizes content.",
        .selectionSupport = "Collapsed selections work only when browser and editor ranges are fresh.",
        .suffixSupport = "Midline and suffix support require manual QA in the specific browser/editor combination.",
        .cloudHybridSafety = "Safe after explicit opt-in; screen context can help document structure when enabled.",
        .setupInstructions = {"Enable document editor Accessibility support.",
                              "Reload the document after setup changes."},
    };

    const CompatibilitySupportFacts blockEditorFacts{
        .workingFieldTypes = {"Block body text.", "Markdown prose.", "Database text fields that expose AX text."},
        .unsupportedFieldTypes = {"Database titles with stale caret data.", "Plugin panes.", "Hidden webview editors."},
        .caretGeometryQuality = "Often fallback or derived because blocks can recycle AX nodes.",
        .textExtractionQuality = "Block editors may expose only the active block, not the full page.",
        .selectionSupport = "Collapsed block selections work; block switches should invalidate stale results.",
        .suffixSupport = "Suffix support is field-dependent and should be manually checked before beta claims.",
        .cloudHybridSafety = "Safe after explicit opt-in; keep screen/OCR off unless visible structure is useful.",
        .setupInstructions = {"Re-focus the block after navigation.", "Use short suggestions for database fields."},
    };

    const CompatibilitySupportFacts codeEditorFacts{
        .workingFieldTypes = {"Sidebar chat.", "Markdown.", "Comments.", "Docstrings.", "Commit or review prose."},
        .unsupportedFieldTypes = {"Source code panes by default.", "Snippet fields.", "Terminal panes."},
        .caretGeometryQuality = "Exact only in proven prose fields; source panes are intentionally conservative.",
        .textExtractionQuality = "Good for prose sidebars; code panes can be noisy and should stay off by default.",
        .selectionSupport = "Selected prose blocks are safe only after field-specific QA.",
        .suffixSupport = "Supported for prose/comment fields; source-edit suffix claims require opt-in QA.",
        .cloudHybridSafety = "Safe only for explicit prose prompts after opt-in; never send source text by default.",
        .setupInstructions = {"Apply the suggested app profile.",
                              "Keep source panes disabled unless explicitly tested."},
    };

    const CompatibilitySupportFacts terminalFacts{
        .workingFieldTypes = {"Explicit natural-language AI-agent prompt fields after opt-in."},
        .unsupportedFieldTypes = {"Shell command entry.", "Paths.", "Flags.", "Tab-completion prompts."},
        .caretGeometryQuality = "Not release-supported for normal shell entry.",
        .textExtractionQuality = "Shell text is intentionally treated as high risk.",
        .selectionSupport = "Do not rely on terminal selections for autocomplete.",
        .suffixSupport = "No suffix support claim for shell prompts.",
        .cloudHybridSafety =
            "Unsafe by default; cloud/hybrid must remain off unless the user opts into a prompt-only profile.",
        .setupInstructions = {"Leave terminals disabled on fresh installs.", "Draft commands in a supported editor."},
    };

    // Every browser, for the web applications used inside them (the identifiers of the four
    // browser entries together).
    const std::vector<std::string> browserBundleIdentifiers{
        "ai.perplexity.comet",
        "com.apple.Safari",
        "com.apple.SafariTechnologyPreview",
        "com.google.Chrome",
        "com.google.Chrome.beta",
        "com.google.Chrome.canary",
        "com.brave.Browser",
        "com.brave.Browser.beta",
        "com.brave.Browser.nightly",
        "com.microsoft.edgemac",
        "com.microsoft.edgemac.Beta",
        "com.microsoft.edgemac.Dev",
        "com.microsoft.edgemac.Canary",
        "com.operasoftware.Opera",
        "com.operasoftware.OperaGX",
        "com.vivaldi.Vivaldi",
        "company.thebrowser.Browser",
        "company.thebrowser.dia",
        "org.chromium.Chromium",
        "org.mozilla.firefox",
        "org.mozilla.firefoxdeveloperedition",
        "org.mozilla.nightly",
        "app.zen-browser.zen",
    };

    return {
        {
            .id = "apple-mail",
            .appName = "Apple Mail",
            .bundleIdentifiers = {"com.apple.mail"},
            .status = Status::worksInline,
            .summary = "Native compose fields usually expose reliable text, selection, and caret geometry.",
            .troubleshootingSteps = {"Confirm Accessibility and Keyboard access are granted.",
                                     "Use shorter completions for subject fields.",
                                     "Disable rich-text plugins if the caret position looks stale."},
            .tabConflictRisk = Risk::low,
            .screenContextFit = Fit::usuallyUnneeded,
            .suggestedContextMode = Mode::emailReply,
            .supportFacts = mailFacts,
        },
        {
            .id = "mimestream",
            .appName = "Mimestream",
            .bundleIdentifiers = {"com.mimestream.Mimestream"},
            .status = Status::worksInline,
            .summary = "Native message compose fields should work similarly to Mail.",
            .troubleshootingSteps = {"Restart the app after granting Accessibility.",
                                     "Use an email profile if replies become too long."},
            .tabConflictRisk = Risk::low,
            .screenContextFit = Fit::usuallyUnneeded,
            .suggestedContextMode = Mode::emailReply,
            .supportFacts = mailFacts,
        },
        {
            .id = "outlook",
            .appName = "Outlook",
            .bundleIdentifiers = {"com.microsoft.Outlook"},
            .status = Status::fallbackOverlay,
            .summary = "Compose fields vary between native and web-backed surfaces, so fallback geometry may be "
                       "needed.",
            .troubleshootingSteps = {"Try a fresh compose window after granting permissions.",
                                     "Keep completions short in subject and recipient fields.",
                                     "Disable screen context if large message threads increase latency."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::optional,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::emailReply,
            .supportFacts = webMailFacts,
        },
        {
            .id = "messages",
            .appName = "Messages",
            .bundleIdentifiers = {"com.apple.MobileSMS"},
            .status = Status::worksInline,
            .summary = "Short conversational fields work well with local assists and compact completions.",
            .troubleshootingSteps = {"Use 3-7 word completions for natural message fragments.",
                                     "Add app instructions if you want a more casual or formal voice."},
            .tabConflictRisk = Risk::low,
            .screenContextFit = Fit::usuallyUnneeded,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::chatMessage,
            .supportFacts = messagesFacts,
        },
        {
            .id = "slack",
            .appName = "Slack",
            .bundleIdentifiers = {"com.tinyspeck.slackmacgap"},
            .status = Status::fallbackOverlay,
            .summary = "The composer is web-backed and usually works best with short message completions.",
            .troubleshootingSteps = {"Click the composer again if the channel switch leaves stale caret geometry.",
                                     "Disable clipboard context if pasted links steer suggestions too strongly.",
                                     "Use a short app profile to avoid paragraphs in chat."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::optional,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::chatMessage,
            .suggestedInstructions = "Be direct, concise, and conversational.",
            .supportFacts = chatFacts,
        },
        {
            .id = "teams",
            .appName = "Teams",
            .bundleIdentifiers = {"com.microsoft.teams2", "com.microsoft.teams"},
            .status = Status::fallbackOverlay,
            .summary = "The composer is web-backed and can expose coarse caret geometry.",
            .troubleshootingSteps = {"Restart Teams after granting Accessibility.",
                                     "Keep completions short for quick replies.",
                                     "Turn off Quillora in meeting chat if another shortcut owns Tab."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::optional,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::chatMessage,
            .supportFacts = chatFacts,
        },
        {
            .id = "discord",
            .appName = "Discord",
            .bundleIdentifiers = {"com.hnc.Discord", "com.hnc.DiscordCanary", "com.hnc.DiscordPTB"},
            .status = Status::fallbackOverlay,
            .summary = "The message box is web-backed; Quillora should stay compact and conservative.",
            .troubleshootingSteps = {"Use 3-7 word completions.",
                                     "Disable emoji suggestions if Discord's own shortcode menu is preferred.",
                                     "Re-focus the composer after changing channels."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::optional,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::chatMessage,
            .supportFacts = chatFacts,
        },
        {
            .id = "whatsapp",
            .appName = "WhatsApp",
            .bundleIdentifiers = {"net.whatsapp.WhatsApp", "net.whatsapp.WhatsAppSMB"},
            .status = Status::fallbackOverlay,
            .summary = "Chat fields should work through Accessibility when the composer exposes text values.",
            .troubleshootingSteps = {"Restart WhatsApp after permissions change.", "Keep completions short.",
                                     "Disable screen context if media-heavy chats increase OCR cost."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::optional,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::chatMessage,
            .supportFacts = chatFacts,
        },
        {
            .id = "safari",
            .appName = "Safari",
            .bundleIdentifiers = {"com.apple.Safari", "com.apple.SafariTechnologyPreview"},
            .status = Status::worksInline,
            .summary = "Most web text areas work, but individual websites can publish Accessibility updates slowly.",
            .troubleshootingSteps = {"Click back into the text field if the caret location looks stale.",
                                     "Disable Quillora on password, payment, or highly scripted forms.",
                                     "Use screen context only on sites where visual context helps."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::helpfulForWebEditors,
            .supportFacts = browserFacts,
        },
        {
            .id = "chromium-browsers",
            .appName = "Chrome, Brave, Edge, Opera, Vivaldi, Comet",
            .bundleIdentifiers = {"ai.perplexity.comet", "com.google.Chrome", "com.google.Chrome.beta",
                                  "com.google.Chrome.canary", "com.brave.Browser", "com.brave.Browser.beta",
                                  "com.brave.Browser.nightly", "com.microsoft.edgemac", "com.microsoft.edgemac.Beta",
                                  "com.microsoft.edgemac.Dev", "com.microsoft.edgemac.Canary",
                                  "com.operasoftware.Opera", "com.operasoftware.OperaGX", "com.vivaldi.Vivaldi",
                                  "org.chromium.Chromium"},
            .status = Status::fallbackOverlay,
            .summary = "Chromium editors can recycle Accessibility nodes; Quillora uses stale-result guards before "
                       "showing output.",
            .troubleshootingSteps = {"Refresh the page when an editor stops reporting the caret.",
                                     "Create app profiles for heavy editors and forms.",
                                     "Turn on the browser's Accessibility support if a site does not expose text."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::helpfulForWebEditors,
            .suggestedWordCountPreset = Preset::sevenToTwelve,
            .supportFacts = browserFacts,
        },
        {
            .id = "arc-dia",
            .appName = "Arc, Dia",
            .bundleIdentifiers = {"company.thebrowser.Browser", "company.thebrowser.dia"},
            .status = Status::fallbackOverlay,
            .summary = "These browsers inherit Chromium editor behavior and benefit from compact per-app tuning.",
            .troubleshootingSteps = {"Use shorter suggestions for search, command fields, and compact forms.",
                                     "Restart the browser after permissions change.",
                                     "Prefer ghost text only if the hint feels busy in dense web apps."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::helpfulForWebEditors,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedInstructions = "Keep suggestions short for browser search, forms, and compact web apps.",
            .supportFacts = browserFacts,
        },
        {
            .id = "firefox-zen",
            .appName = "Firefox, Zen Browser",
            .bundleIdentifiers = {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly",
                                  "app.zen-browser.zen"},
            .status = Status::setupRequired,
            .summary = "Text fields can work, but browser Accessibility support and site-specific editor behavior "
                       "vary.",
            .troubleshootingSteps = {"Enable browser Accessibility support if text fields do not expose values.",
                                     "Use fallback positioning when caret geometry is limited.",
                                     "Create site-specific profiles for long-form editors."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::helpfulForWebEditors,
            .supportFacts = browserFacts,
        },
        {
            .id = "gmail-web",
            .appName = "Gmail in Browser",
            .bundleIdentifiers = browserBundleIdentifiers,
            .status = Status::setupRequired,
            .summary = "Gmail compose is web-backed and depends on browser Accessibility and per-page geometry.",
            .troubleshootingSteps = {"Use a browser profile with email mode if replies become too casual.",
                                     "Avoid long completions in recipient and subject fields.",
                                     "Refresh Gmail if compose windows stop exposing selection."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::helpfulForWebEditors,
            .suggestedWordCountPreset = Preset::sevenToTwelve,
            .suggestedContextMode = Mode::emailReply,
            .supportFacts = webMailFacts,
            .participatesInBundleLookup = false,
        },
        {
            .id = "notes",
            .appName = "Notes",
            .bundleIdentifiers = {"com.apple.Notes"},
            .status = Status::worksInline,
            .summary = "Native note fields are good candidates for inline completions and midline bridging.",
            .troubleshootingSteps = {"Use 7-12 word completions for notes and drafts.",
                                     "Use shorter completions in titles.",
                                     "Regenerate after moving between separate note bodies."},
            .tabConflictRisk = Risk::low,
            .screenContextFit = Fit::helpfulForDocumentLayout,
            .suggestedContextMode = Mode::notesDocs,
            .supportFacts = notesFacts,
        },
        {
            .id = "textedit",
            .appName = "TextEdit",
            .bundleIdentifiers = {"com.apple.TextEdit"},
            .status = Status::worksInline,
            .summary = "TextEdit is the native baseline for plain/rich document body and midline completion QA.",
            .troubleshootingSteps = {"Test plain and rich documents separately.", "Use shorter completions in titles.",
                                     "Regenerate after switching between document windows."},
            .tabConflictRisk = Risk::low,
            .screenContextFit = Fit::usuallyUnneeded,
            .suggestedContextMode = Mode::notesDocs,
            .supportFacts = textEditFacts,
        },
        {
            .id = "word",
            .appName = "Word",
            .bundleIdentifiers = {"com.microsoft.Word"},
            .status = Status::worksInline,
            .summary = "Word document support depends on which body, comment, or title pane exposes editable text.",
            .troubleshootingSteps = {"Use shorter completions in comments, titles, and protected document panes.",
                                     "Re-focus the document body after changing views or panes.",
                                     "Regenerate if long documents show caret drift."},
            .tabConflictRisk = Risk::low,
            .screenContextFit = Fit::helpfulForDocumentLayout,
            .suggestedContextMode = Mode::notesDocs,
            .supportFacts = wordFacts,
        },
        {
            .id = "google-docs",
            .appName = "Google Docs",
            .bundleIdentifiers = browserBundleIdentifiers,
            .status = Status::setupRequired,
            .summary = "Docs support depends on browser Accessibility settings and the document editor's exposed "
                       "text.",
            .troubleshootingSteps = {"Enable Accessibility support in the document editor if text is not visible to "
                                     "the accessibility bus.",
                                     "Use shorter suggestions inside comments and titles.",
                                     "Refresh the page after changing editor accessibility settings."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::helpfulForWebEditors,
            .suggestedContextMode = Mode::notesDocs,
            .supportFacts = googleDocsFacts,
            .participatesInBundleLookup = false,
        },
        {
            .id = "notion-obsidian",
            .appName = "Notion, Obsidian",
            .bundleIdentifiers = {"notion.id", "md.obsidian"},
            .status = Status::fallbackOverlay,
            .summary = "Block-based editors can expose text differently across pages and plugins.",
            .troubleshootingSteps = {"Use app instructions for the document type you write most often.",
                                     "Turn off completions in database title fields if suggestions feel noisy.",
                                     "Regenerate after moving between blocks."},
            .tabConflictRisk = Risk::medium,
            .screenContextFit = Fit::helpfulForDocumentLayout,
            .suggestedWordCountPreset = Preset::sevenToTwelve,
            .suggestedContextMode = Mode::notesDocs,
            .suggestedInstructions = "Match the current document tone. Prefer clear, structured prose.",
            .supportFacts = blockEditorFacts,
        },
        {
            .id = "code-editors",
            .appName = "VS Code, Cursor, Windsurf",
            .bundleIdentifiers = {"com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.vscodium",
                                  "com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf", "ai.windsurf.editor"},
            .status = Status::sidebarChatOnly,
            .summary = "Code editors own Tab heavily; Quillora should focus on sidebar chat, markdown, comments, and "
                       "prompts.",
            .troubleshootingSteps = {"Use Quillora mainly in comments, markdown, issue text, and editor sidebars.",
                                     "Disable Quillora in code panes if snippets or IDE completions already use the "
                                     "accept key.",
                                     "Keep completions short to avoid fighting indentation."},
            .tabConflictRisk = Risk::high,
            .screenContextFit = Fit::avoidByDefault,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::codeEditorSidebarChat,
            .suggestedInstructions = "Suggest prose only for comments, markdown, prompts, and sidebar chat.",
            .supportFacts = codeEditorFacts,
        },
        {
            .id = "xcode-jetbrains",
            .appName = "Xcode, JetBrains IDEs",
            .bundleIdentifiers = {"com.apple.dt.Xcode", "com.apple.dt.Xcode-beta", "com.jetbrains.*",
                                  "com.jetbrains.intellij", "com.jetbrains.AppCode", "com.jetbrains.CLion",
                                  "com.jetbrains.datagrip", "com.jetbrains.goland", "com.jetbrains.PhpStorm",
                                  "com.jetbrains.pycharm", "com.jetbrains.rider", "com.jetbrains.rubymine",
                                  "com.jetbrains.WebStorm"},
            .status = Status::sidebarChatOnly,
            .summary = "Native and IDE completions already own code insertion; Quillora should stay conservative.",
            .troubleshootingSteps = {"Use a profile for comments, docstrings, commit messages, or AI sidebars.",
                                     "Disable Quillora in source editors if the accept key conflicts.",
                                     "Use 3-7 word completions for inline prose."},
            .tabConflictRisk = Risk::high,
            .screenContextFit = Fit::avoidByDefault,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::codeCommentDocstring,
            .suggestedInstructions = "Suggest only prose for comments, docs, prompts, and review text.",
            .supportFacts = codeEditorFacts,
        },
        {
            .id = "terminal-apps",
            .appName = "Terminal Apps",
            .bundleIdentifiers = {terminalApplicationBundleIdentifierList.begin(),
                                  terminalApplicationBundleIdentifierList.end()},
            .status = Status::disabledByDefault,
            .summary = "Shells, paths, flags, and Tab completion are high-risk targets, so terminal autocomplete is "
                       "off by default.",
            .troubleshootingSteps = {"Draft commands in a notes app, then paste into the terminal.",
                                     "Future terminal support should be limited to explicit AI-agent prompt fields.",
                                     "Do not enable inline completions for shell command entry without a dedicated "
                                     "safe mode."},
            .tabConflictRisk = Risk::reservedByHost,
            .screenContextFit = Fit::avoidByDefault,
            .suggestedWordCountPreset = Preset::threeToSeven,
            .suggestedContextMode = Mode::terminalAIPrompt,
            .supportFacts = terminalFacts,
        },
    };
}

bool patternMatches(std::string_view pattern, std::string_view bundleIdentifier)
{
    if (pattern.ends_with(".*")) {
        return bundleIdentifier.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    return pattern == bundleIdentifier;
}

bool keepsAutocompleteOffByDefault(Status status)
{
    switch (status) {
    case Status::sidebarChatOnly:
    case Status::terminalPromptOnly:
    case Status::unsupportedAX:
    case Status::disabledByDefault: return true;
    case Status::worksInline:
    case Status::fallbackOverlay:
    case Status::setupRequired: return false;
    }
    return false;
}

}  // namespace

const std::vector<CompatibilityCenterEntry>& CompatibilityCenterEntry::catalog()
{
    static const std::vector<Entry> entries = buildCatalog();
    return entries;
}

const CompatibilityCenterEntry* CompatibilityCenterEntry::entryForBundleIdentifier(
    std::optional<std::string_view> bundleIdentifier)
{
    if (!bundleIdentifier) {
        return nullptr;
    }
    for (const Entry& entry : catalog()) {
        if (entry.participatesInBundleLookup &&
            std::ranges::any_of(entry.bundleIdentifiers, [&](const std::string& pattern) {
                return patternMatches(pattern, *bundleIdentifier);
            })) {
            return &entry;
        }
    }
    return nullptr;
}

const std::set<std::string, std::less<>>& CompatibilityCenterEntry::defaultDisabledBundleIdentifiers()
{
    static const std::set<std::string, std::less<>> identifiers = [] {
        std::set<std::string, std::less<>> result;
        for (const Entry& entry : catalog()) {
            if (entry.participatesInBundleLookup && keepsAutocompleteOffByDefault(entry.status)) {
                result.insert(entry.bundleIdentifiers.begin(), entry.bundleIdentifiers.end());
            }
        }
        return result;
    }();
    return identifiers;
}

}  // namespace quillora
