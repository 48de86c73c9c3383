#include "prompting/FrozenPromptSideContext.h"

#include <array>

namespace quillora {

FrozenPromptSideContext::SideTexts FrozenPromptSideContext::resolve(std::optional<FrozenPromptSideContext>& held,
                                                                    const FocusedInputContext& context,
                                                                    const SuggestionSettingsSnapshot& settings,
                                                                    bool historyEnabled, foundation::WallTime now,
                                                                    const Gather& gatherClipboardContext,
                                                                    const Gather& gatherVisualContextSummary)
{
    const std::string key = frozenSideContextFieldKey(context);
    const bool clipboardEnabled = settings.isClipboardContextEnabled && !settings.isUltraLightModeEnabled;
    const bool screenContextEnabled = settings.isScreenContextEnabled && !settings.isUltraLightModeEnabled;

    if (held && held->fieldKey == key && held->historyEnabled == historyEnabled &&
        held->clipboardEnabled == clipboardEnabled && held->screenContextEnabled == screenContextEnabled &&
        now.timeIntervalSince(held->lastUsedAt) <= reuseInterval) {
        held->lastUsedAt = now;
        return {held->clipboardContext, held->visualContextSummary, true};
    }
    held = FrozenPromptSideContext{
        .fieldKey = key,
        .historyEnabled = historyEnabled,
        .clipboardEnabled = clipboardEnabled,
        .screenContextEnabled = screenContextEnabled,
        .clipboardContext = clipboardEnabled ? gatherClipboardContext() : std::nullopt,
        .visualContextSummary = screenContextEnabled ? gatherVisualContextSummary() : std::nullopt,
        .lastUsedAt = now,
    };
    return {held->clipboardContext, held->visualContextSummary, false};
}

std::string frozenSideContextFieldKey(const FocusedInputContext& context)
{
    const auto& web = context.webContext;
    const std::array<std::string, 6> components{
        context.bundleIdentifier,  context.role,           context.subrole.value_or(""),
        context.elementIdentifier, web ? web->domain : "", web ? std::string(toRawValue(web->surface)) : "",
    };
    std::string key;
    for (size_t index = 0; index < components.size(); ++index) {
        if (index > 0) {
            key += '\x1E';
        }
        key += components[index];
    }
    return key;
}

}  // namespace quillora
