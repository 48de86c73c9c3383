#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/FocusedInputContext.h"
#include "core/SuggestionSettingsSnapshot.h"
#include "foundation/WallTime.h"

namespace quillora {

// The clipboard and screen texts of one field, frozen so that consecutive generations in the
// field see the same side context while the user keeps typing. The coordinator holds at most
// one record and replaces it whole.
struct FrozenPromptSideContext {
    // Seconds after its last use during which a record still serves its field.
    static constexpr double reuseInterval = 2.0;

    // The field the texts belong to (frozenSideContextFieldKey).
    std::string fieldKey{};
    // Whether the writing history was on when the texts were gathered.
    bool historyEnabled = false;
    // Clipboard context on and ultra-light mode off, at gathering time.
    bool clipboardEnabled = false;
    // Screen context on and ultra-light mode off, at gathering time.
    bool screenContextEnabled = false;
    std::optional<std::string> clipboardContext{};
    std::optional<std::string> visualContextSummary{};
    // The last build or reuse.
    foundation::WallTime lastUsedAt{};

    bool operator==(const FrozenPromptSideContext&) const = default;

    // The texts one generation receives.
    struct SideTexts {
        std::optional<std::string> clipboardContext;
        std::optional<std::string> visualContextSummary;
        // Taken from the held record rather than gathered.
        bool reused = false;

        bool operator==(const SideTexts&) const = default;
    };
    using Gather = std::function<std::optional<std::string>()>;

    // The side texts of a generation for the field at `now`. The held record is reused (and
    // its lastUsedAt moved to now) when its key and its three switches equal the current ones
    // and it was last used at most reuseInterval seconds before now; otherwise the texts are
    // gathered afresh (the clipboard text only while clipboard context is on and ultra-light
    // mode off, the screen text likewise) and a new record replaces the held one. Main thread.
    static SideTexts resolve(std::optional<FrozenPromptSideContext>& held, const FocusedInputContext& context,
                             const SuggestionSettingsSnapshot& settings, bool historyEnabled, foundation::WallTime now,
                             const Gather& gatherClipboardContext, const Gather& gatherVisualContextSummary);
};

// The key of a field: its bundle identifier, role, subrole, element identifier, web domain
// and web surface (absent ones empty), joined with U+001E. The text in the field is not part
// of it.
std::string frozenSideContextFieldKey(const FocusedInputContext& context);

}  // namespace quillora
