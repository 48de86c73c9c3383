#include "output/SuggestionInsertionPlanner.h"

#include <algorithm>
#include <array>

#include "core/ChromiumShellBundleIdentifiers.h"
#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// The known Chromium and Electron shells (a code editor and a note application) whose pastes
// keep plain text rather than match the destination's style.
constexpr std::array<std::string_view, 2> kPlainPasteChromiumShells{"com.microsoft.VSCode", "md.obsidian"};

}  // namespace

std::variant<SuggestionInsertionPlan, SuggestionInsertionPlanningError> makeInsertionPlan(
    std::string_view value, int64_t replacementCharacterCount, std::optional<std::string_view> bundleIdentifier,
    const std::optional<FocusedWebContext>& webContext, bool allowsAccessibilityMutation)
{
    std::string cleaned;
    std::copy_if(value.begin(), value.end(), std::back_inserter(cleaned), [](char byte) { return byte != '\r'; });
    if (cleaned.empty()) {
        return SuggestionInsertionPlanningError::empty;
    }
    const std::u32string scalars = text::scalars(cleaned);
    if (std::find(scalars.begin(), scalars.end(), text::kReplacementCharacter) != scalars.end()) {
        return SuggestionInsertionPlanningError::unsafeReplacementCharacter;
    }
    if (containsUnsupportedControlCharacter(cleaned)) {
        return SuggestionInsertionPlanningError::unsafeControlCharacter;
    }
    const CompletionCompatibilityPolicy policy = builtInCompatibilityRule(bundleIdentifier, webContext);
    SuggestionInsertionPlan plan;
    if (policy.requiresPasteAndMatchStyle || needsPasteInsertion(cleaned)) {
        plan.fallback =
            SuggestionInsertionPlan::Paste{.matchStyle = prefersPasteAndMatchStyle(bundleIdentifier, policy)};
    }
    if (policy.requiresNonBreakingSpace) {
        std::string spaced;
        for (const char byte : cleaned) {
            spaced += byte == ' ' ? std::string("\u00A0") : std::string(1, byte);
        }
        cleaned = std::move(spaced);
    }
    plan.text = std::move(cleaned);
    plan.replacementCharacterCount = std::max<int64_t>(replacementCharacterCount, 0);
    plan.preferAccessibilityMutation = allowsAccessibilityMutation &&
                                       isKnownChromiumShellBundleIdentifier(bundleIdentifier);
    plan.keyboardChunkSize = policy.stringInjectionChunkSize;
    plan.sendsBackspaceAfterPaste = policy.requiresBackspaceAfterPaste;
    return plan;
}

CompletionCompatibilityPolicy builtInCompatibilityRule(std::optional<std::string_view> bundleIdentifier,
                                                       const std::optional<FocusedWebContext>& webContext)
{
    if (isPasswordManagerContext(bundleIdentifier, webContext)) {
        return CompletionCompatibilityPolicy::blocked();
    }
    if (bundleIdentifier && terminalApplicationBundleIdentifiers().contains(*bundleIdentifier)) {
        return CompletionCompatibilityPolicy::terminal();
    }
    CompletionCompatibilityPolicy policy;
    for (const CompatibilityRule& rule : builtInCompatibilityRules()) {
        // Without a bundle identifier no row that names an application applies.
        if (rule.matches(bundleIdentifier.value_or(std::string_view()), webContext)) {
            rule.apply(policy);
        }
    }
    return policy;
}

bool needsPasteInsertion(std::string_view value)
{
    const std::vector<std::string_view> characters = text::characters(value);
    const bool hasLineBreak = std::any_of(characters.begin(), characters.end(), [](std::string_view character) {
        const auto scalar = text::firstScalar(character);
        return scalar && text::isLineBreak(*scalar);
    });
    return hasLineBreak || characters.size() > 79 || containsMultiUnitCharacter(value);
}

bool containsMultiUnitCharacter(std::string_view value)
{
    const std::vector<std::string_view> characters = text::characters(value);
    return std::any_of(characters.begin(), characters.end(),
                       [](std::string_view character) { return text::utf16Length(character) >= 2; });
}

bool prefersPasteAndMatchStyle(std::optional<std::string_view> bundleIdentifier,
                               const CompletionCompatibilityPolicy& policy)
{
    if (policy.requiresPasteAndMatchStyle) {
        return true;
    }
    if (!bundleIdentifier) {
        return false;
    }
    if (pasteAndMatchStyleBundleIdentifiers().contains(*bundleIdentifier)) {
        return true;
    }
    return isKnownChromiumShellBundleIdentifier(bundleIdentifier) &&
           std::ranges::find(kPlainPasteChromiumShells, *bundleIdentifier) == kPlainPasteChromiumShells.end();
}

bool containsUnsupportedControlCharacter(std::string_view value)
{
    const std::u32string scalars = text::scalars(value);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return text::isControlOrFormat(scalar) && scalar != U'\t' && scalar != U'\n';
    });
}

const std::set<std::string, std::less<>>& pasteAndMatchStyleBundleIdentifiers()
{
    static const std::set<std::string, std::less<>> identifiers = [] {
        std::set<std::string, std::less<>> built = chromiumShellBundleIdentifiers();
        for (const std::string_view plain : kPlainPasteChromiumShells) {
            built.erase(built.find(plain));
        }
        built.emplace("com.apple.mail");
        return built;
    }();
    return identifiers;
}

}  // namespace quillora
