#include "focus/FocusApplicationNote.h"

#include <array>

#include "core/FocusCapabilityRequirement.h"

namespace quillora {

std::string focusApplicationNote(const std::string& applicationName, const std::string& reason)
{
    const std::string name = applicationName.empty() ? std::string("this application") : applicationName;
    if (!applicationName.empty() && reason.starts_with(applicationName)) {
        return reason;
    }
    if (reason == "No focused text input" || reason == "No focused Accessibility element.") {
        return "Click into a text field in " + name + " to get suggestions.";
    }
    if (reason.starts_with("Waiting for the browser")) {
        return "Waiting for " + name + " to tell which text field is focused.";
    }
    if (reason == missingMessage(FocusCapabilityRequirement::editableTarget)) {
        return "This place in " + name + " is not a text field you can type in.";
    }
    // The field is there, but the application does not say enough about it (its text, the
    // selection or the caret) for a suggestion to be placed.
    const std::array unreadable{
        missingMessage(FocusCapabilityRequirement::textValue),
        missingMessage(FocusCapabilityRequirement::selectionRange),
        missingMessage(FocusCapabilityRequirement::caretBounds),
        std::string("Selection range is unavailable."),
        std::string("Selection range is invalid."),
        std::string("Selection range exceeds the current field value."),
        std::string("Text value is unavailable."),
        std::string("Caret bounds are unavailable."),
        std::string("No nearby text target exposed the required Accessibility capabilities."),
    };
    for (const std::string& known : unreadable) {
        if (reason == known) {
            return name + " does not share this field's text and caret with Quillora, so no suggestions "
                          "appear here.";
        }
    }
    return "Quillora cannot suggest in this field of " + name + ".";
}

}  // namespace quillora
