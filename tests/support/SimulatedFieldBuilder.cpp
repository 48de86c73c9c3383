#include "support/SimulatedFieldBuilder.h"

#include <stdexcept>

namespace quillora::testing {

SimulatedFieldBuilder::Application SimulatedFieldBuilder::application(std::string name, std::string bundleIdentifier,
                                                                      foundation::Rect windowFrame)
{
    platform::SimulatedDesktop::ApplicationSpec spec;
    spec.name = name;
    spec.bundleIdentifier = std::move(bundleIdentifier);
    spec.bundleLocation = "/Applications/" + name + ".app";
    Application application;
    application.process = desktop_.launch(std::move(spec));
    application.element = desktop_.application(application.process).element;
    application.window = desktop_.addWindow(application.process, {std::move(name), windowFrame});
    desktop_.activate(application.process);
    return application;
}

SimulatedFieldBuilder::ElementId SimulatedFieldBuilder::textField(ElementId parent, Field field)
{
    platform::SimulatedDesktop::TextFieldSpec spec;
    spec.kind = field.kind;
    spec.frame = field.frame;
    spec.text = std::move(field.text);
    spec.attributes = std::move(field.attributes);
    const ElementId id = desktop_.addTextField(parent, std::move(spec));
    if (field.selection && !desktop_.setSelection(id, field.selection->first, field.selection->second)) {
        throw std::invalid_argument("The selection lies outside the field's text.");
    }
    if (field.focused) {
        desktop_.focus(id);
    }
    return id;
}

SimulatedFieldBuilder::ElementId SimulatedFieldBuilder::webArea(ElementId parent, std::string url,
                                                                foundation::Rect frame)
{
    return desktop_.addElement(
        parent, {"AXWebArea", std::nullopt, frame,
                 platform::AccessibilityDictionary{{"AXURL", platform::AccessibilityURL{std::move(url)}}}});
}

}  // namespace quillora::testing
