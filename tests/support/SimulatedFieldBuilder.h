#pragma once

#include "foundation/Geometry.h"
#include "platform/AccessibilityValue.h"
#include "platform/ProcessIdentifier.h"
#include "platform/sim/SimulatedDesktop.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quillora::testing {

// Builds the applications and fields that focus tests read on a simulated desktop, in its
// top-left points: an application with one window, text fields with text, selection and
// frame, and web areas whose focused field gives its caret as a text marker range.
class SimulatedFieldBuilder {
public:
    using ElementId = platform::SimulatedDesktop::ElementId;

    struct Application {
        platform::ProcessIdentifier process = 0;
        ElementId element{};
        ElementId window{};
    };

    struct Field {
        platform::SimulatedTextFieldKind kind = platform::SimulatedTextFieldKind::singleLine;
        foundation::Rect frame{100, 100, 300, 24};
        std::string text;
        // UTF-16 location and length; the caret at the end of the text when absent.
        std::optional<std::pair<std::size_t, std::size_t>> selection;
        // Fixed attributes such as "AXPlaceholderValue" or "AXDescription".
        platform::AccessibilityDictionary attributes;
        // Made its application's focused element.
        bool focused = true;
    };

    explicit SimulatedFieldBuilder(platform::SimulatedDesktop& desktop) : desktop_(desktop) {}

    // Launches the application, gives it one window and makes it frontmost.
    Application application(std::string name, std::string bundleIdentifier,
                            foundation::Rect windowFrame = {0, 0, 1000, 700});
    ElementId textField(ElementId parent, Field field);
    // A web area showing a page of the URL; a focused field inside it gives its caret through
    // the web area's "AXSelectedTextMarkerRange".
    ElementId webArea(ElementId parent, std::string url, foundation::Rect frame);

private:
    platform::SimulatedDesktop& desktop_;
};

}  // namespace quillora::testing
