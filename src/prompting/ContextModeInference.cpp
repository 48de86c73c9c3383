#include "prompting/ContextModeInference.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "text/TextHygiene.h"
#include "text/TextPredicates.h"
#include "text/TextShapePredicates.h"

namespace quillora {

namespace text = foundation::text;

namespace {

using Words = std::span<const std::string_view>;

constexpr size_t kCueTextCharacters = 800;

constexpr std::array<std::string_view, 8> kRomanisedHindiWords{"hai",   "nahi", "kya",   "acha",
                                                               "accha", "yaar", "karna", "kal"};
constexpr std::array<std::string_view, 8> kEnglishWords{"the",    "and",    "can",     "will",
                                                        "please", "thanks", "meeting", "send"};
constexpr std::array<std::string_view, 5> kAgentWords{"claude", "codex", "aider", "agent", "prompt"};
constexpr std::array<std::string_view, 13> kShellCues{"sudo ", "rm ",     "mv ", "cp ", "chmod ", "chown ", "ssh ",
                                                      "curl ", "export ", "--",  "~/",  "/usr/",  "/bin/"};
// Beside the code editors' words (kCodeEditorWords), these names make a code cue.
constexpr std::array<std::string_view, 2> kTerminalWords{"terminal", "iterm"};
constexpr std::string_view kCodeSymbols = "{}[]();<>=";
constexpr std::array<std::string_view, 9> kCommentMarkers{"//", "///", "/*", "*", "#", "--", "<!--", "\"\"\"", "'''"};
constexpr std::array<std::string_view, 10> kPromptPhrases{
    "write a prompt",          "prompt:",      "act as",     "you are an", "you are a",
    "summarize the following", "rewrite this", "generate a", "create a",   "classify the following"};
constexpr std::array<std::string_view, 9> kSidebarRequestPhrases{"explain this",       "fix this",      "refactor",
                                                                 "write tests",        "generate code", "review this",
                                                                 "why does this fail", "agent",         "chat:"};
constexpr std::array<std::string_view, 8> kChatWords{"slack", "discord",  "messages", "imessage",
                                                     "teams", "whatsapp", "telegram", "signal"};
constexpr std::array<std::string_view, 10> kMailPhrases{"thanks for reaching out",
                                                        "thanks for sending",
                                                        "thank you for sending",
                                                        "following up",
                                                        "attached",
                                                        "best regards",
                                                        "kind regards",
                                                        "sent from",
                                                        "re:",
                                                        "fw:"};
constexpr std::array<std::string_view, 11> kSupportPhrases{
    "support ticket", "support request", "customer support", "customer",      "issue",         "refund",
    "invoice",        "account",         "we can help",      "sorry to hear", "could you send"};
constexpr std::array<std::string_view, 12> kReplyPhrases{"is this", "can i",    "can we",  "does it",
                                                         "do you",  "should i", "what do", "how do",
                                                         "reply",   "comment",  "thanks",  "sounds good"};
constexpr std::array<std::string_view, 13> kDiscussionWords{
    "post",     "thread",  "reply", "comment",    "discussion",   "forum",      "github",
    "mastodon", "discord", "slack", "testflight", "feature list", "open source"};
constexpr std::array<std::string_view, 11> kMarketingPhrases{"launch",         "pricing", "headline", "newsletter",
                                                             "post:",          "tweet:",  "linkedin", "landing page",
                                                             "call to action", "cta",     "waitlist"};
constexpr std::array<std::string_view, 9> kNotesWords{"notes",   "textedit", "word",  "notion", "obsidian",
                                                      "ulysses", "bear",     "pages", "docs"};
constexpr std::array<std::string_view, 11> kNotesPhrases{
    "# ", "## ", "- ", "meeting notes", "action items", "todo", "summary", "draft", "outline", "notes:", "document"};

bool containsAny(std::string_view value, Words words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return value.find(word) != std::string_view::npos; });
}

bool beginsWithAny(std::string_view value, Words prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return value.starts_with(prefix); });
}

// The word at the very start of the text or right after a blank (also as the start of a
// longer word).
bool occursAfterBlank(std::string_view value, std::string_view word)
{
    for (size_t found = value.find(word); found != std::string_view::npos; found = value.find(word, found + 1)) {
        const auto before = text::lastScalar(value.substr(0, found));
        if (!before || text::isBlank(*before)) {
            return true;
        }
    }
    return false;
}

bool occursAfterBlank(std::string_view value, Words words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return occursAfterBlank(value, word); });
}

bool hasCodeSwitchingCue(std::string_view cueText, std::string_view lowered)
{
    if (containsASCIILetter(cueText) &&
        (containsArabicScalar(cueText) || containsHebrewScalar(cueText) || containsDevanagariScalar(cueText))) {
        return true;
    }
    return occursAfterBlank(lowered, kRomanisedHindiWords) && occursAfterBlank(lowered, kEnglishWords);
}

bool looksLikeTerminalAgentPrompt(std::string_view cueText)
{
    const std::string line = text::lowercased(lastLine(cueText));
    return containsAny(line, kAgentWords) && !containsAny(line, kShellCues);
}

// A wider rule than the personal-text one (isPersonalTextCodeEditor): terminals count too.
bool hasEditorOrTerminalNameCue(std::string_view bundle, std::string_view application)
{
    return containsAny(bundle, kCodeEditorWords) || containsAny(application, kCodeEditorWords) ||
           containsAny(bundle, kTerminalWords) || containsAny(application, kTerminalWords);
}

bool hasCommentMarkerCue(std::string_view cueText)
{
    return beginsWithAny(text::trimStart(lastLine(cueText)), kCommentMarkers);
}

bool hasCodeCue(std::string_view cueText)
{
    static const foundation::Regex keyword(
        R"(\b(func|function|class|struct|enum|let|var|const|import|return|await|async|def|public|private|throws|guard|switch)\b)");
    const std::string line = text::lowercased(lastLine(cueText));
    if (keyword.hasMatch(line) || hasCommentMarkerCue(cueText)) {
        return true;
    }
    const auto symbols =
        std::count_if(line.begin(), line.end(), [](char c) { return kCodeSymbols.find(c) != std::string_view::npos; });
    return symbols >= 2 || line.find("git commit") != std::string::npos;
}

bool hasAIPromptCue(std::string_view lowered) { return containsAny(lowered, kPromptPhrases); }

bool hasSidebarChatCue(std::string_view lowered)
{
    return hasAIPromptCue(lowered) || containsAny(lowered, kSidebarRequestPhrases);
}

bool isChatApplication(std::string_view bundle, std::string_view application)
{
    return containsAny(bundle, kChatWords) || containsAny(application, kChatWords) || bundle == "com.apple.mobilesms";
}

bool isMailApplication(std::string_view bundle, std::string_view application)
{
    return bundle == "com.apple.mail" || bundle.find("outlook") != std::string_view::npos ||
           application.find("mail") != std::string_view::npos || application.find("outlook") != std::string_view::npos;
}

bool hasChatReplyCue(std::string_view lowered, std::string_view screen)
{
    return !screen.empty() && containsAny(lowered, kReplyPhrases) && containsAny(screen, kDiscussionWords);
}

bool isNotesApplication(std::string_view bundle, std::string_view application)
{
    return containsAny(bundle, kNotesWords) || containsAny(application, kNotesWords);
}

SuggestionContextMode codeMode(std::string_view cueText, std::string_view lowered)
{
    if (hasCommentMarkerCue(cueText)) {
        return SuggestionContextMode::codeCommentDocstring;
    }
    return hasSidebarChatCue(lowered) ? SuggestionContextMode::codeEditorSidebarChat
                                      : SuggestionContextMode::codeEditor;
}

}  // namespace

SuggestionContextMode inferredContextMode(const FocusedInputContext& context, std::string_view prefixWindow,
                                          std::string_view suffix, const std::optional<std::string>& screenText)
{
    using Mode = SuggestionContextMode;
    std::string cueText(prefixWindow);
    if (!suffix.empty()) {
        cueText += "\n";
        cueText += suffix;
    }
    cueText = text::suffix(cueText, kCueTextCharacters);
    const std::string lowered = text::lowercased(cueText);
    const std::string screen = screenText ? text::lowercased(*screenText) : std::string();
    const std::string bundle = text::lowercased(context.bundleIdentifier);
    const std::string application = text::lowercased(context.applicationName);

    if (hasCodeSwitchingCue(cueText, lowered)) {
        return Mode::multilingualCodeSwitching;
    }
    if (terminalApplicationBundleIdentifiers().contains(context.bundleIdentifier) &&
        looksLikeTerminalAgentPrompt(cueText)) {
        return Mode::terminalAIPrompt;
    }
    if (hasEditorOrTerminalNameCue(bundle, application) || hasCodeCue(cueText)) {
        return codeMode(cueText, lowered);
    }
    if (hasAIPromptCue(lowered)) {
        return Mode::aiPrompt;
    }
    if (isChatApplication(bundle, application)) {
        return Mode::chatMessage;
    }
    if (isMailApplication(bundle, application) || containsAny(lowered, kMailPhrases)) {
        return Mode::emailReply;
    }
    if (containsAny(lowered, kSupportPhrases)) {
        return Mode::supportReply;
    }
    if (hasChatReplyCue(lowered, screen)) {
        return Mode::chatMessage;
    }
    if (containsAny(lowered, kMarketingPhrases)) {
        return Mode::marketingSocial;
    }
    if (isNotesApplication(bundle, application) || containsAny(lowered, kNotesPhrases)) {
        return Mode::notesDocs;
    }
    return Mode::generalWriting;
}

std::optional<SuggestionContextMode> overriddenContextMode(const ApplicationProfileRule* profile,
                                                           const SuggestionSettingsSnapshot& settings)
{
    if (profile && profile->contextModeOverride) {
        return profile->contextModeOverride;
    }
    return settings.contextModeOverride;
}

}  // namespace quillora
