#include "platform/linux/atspi/AtspiAccessibilityParts.h"

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "platform/linux/atspi/AtspiRoles.h"

#include <algorithm>

namespace quillora::platform {

AccessibilityResult<std::vector<std::string>> AtspiAccessibility::readAttributeNames(
    const AccessibilityElement& element)
{
    const auto* reference = dynamic_cast<const Reference*>(&element.reference());
    if (reference != nullptr && reference->systemWide) {
        if (!trust_.lastKnown()) {
            return AccessibilityError::notTrusted;
        }
        return std::vector<std::string>{"AXFocusedUIElement"};
    }
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    const auto role = invoke(active, [&](GError** error) { return atspi_accessible_get_role(active.object, error); });
    if (!role) {
        return AccessibilityError::invalidElement;
    }
    const auto interfaces = invoke(active, [&](GError**) { return atspi_accessible_get_interfaces(active.object); });
    const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(active.object); });
    const auto attributes =
        invoke(active, [&](GError** error) { return atspi_accessible_get_attributes(active.object, error); });
    if (!interfaces || !states) {
        return AccessibilityError::cannotComplete;
    }
    const auto has = [&](const char* name) {
        for (guint index = 0; *interfaces != nullptr && index < (*interfaces)->len; ++index) {
            if (std::string_view(g_array_index(*interfaces, gchar*, index)) == name) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> names = {"AXRole", "AXParent", "AXChildren", "AXTitle", "AXDescription", "AXIdentifier"};
    const std::string xmlRoles = lookup(attributes.value_or(nullptr), "xml-roles").value_or("");
    if (AtspiRoles::subrole(*role, xmlRoles)) {
        names.emplace_back("AXSubrole");
    }
    if (atspi_state_set_contains(*states, ATSPI_STATE_FOCUSABLE)) {
        names.emplace_back("AXFocused");
    }
    if (has("Component")) {
        names.emplace_back("AXFrame");
    }
    if (has("Text")) {
        for (const char* name : {"AXValue", "AXSelectedTextRange", "AXNumberOfCharacters", "AXEditable", "AXFont"}) {
            names.emplace_back(name);
        }
    }
    if (*role == ATSPI_ROLE_DOCUMENT_WEB && has("Document")) {
        names.emplace_back("AXURL");
    }
    if (*role == ATSPI_ROLE_APPLICATION) {
        names.emplace_back("AXFocusedWindow");
    }
    for (const auto& [key, name] : {std::pair{"placeholder-text", "AXPlaceholderValue"},
                                    std::pair{"id", "AXDOMIdentifier"}, std::pair{"class", "AXDOMClassList"}}) {
        if (lookup(attributes.value_or(nullptr), key)) {
            names.emplace_back(name);
        }
    }
    if (*interfaces != nullptr) {
        for (guint index = 0; index < (*interfaces)->len; ++index) {
            g_free(g_array_index(*interfaces, gchar*, index));
        }
        g_array_free(*interfaces, TRUE);
    }
    g_object_unref(*states);
    if (attributes && *attributes != nullptr) {
        g_hash_table_unref(*attributes);
    }
    return names;
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::readAttribute(const AccessibilityElement& element,
                                                                          std::string_view attribute)
{
    const auto* reference = dynamic_cast<const Reference*>(&element.reference());
    if (reference != nullptr && reference->systemWide) {
        if (!trust_.lastKnown() || !connect()) {
            return AccessibilityError::notTrusted;
        }
        if (attribute != "AXFocusedUIElement") {
            return AccessibilityError::attributeUnsupported;
        }
        if (auto focused = focusedElement()) {
            return AccessibilityValue(caretHolderWithin(*focused));
        }
        return AccessibilityError::noValue;
    }
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    return readObjectAttribute(active, attribute);
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::readObjectAttribute(Call& call, std::string_view attribute)
{
    AtspiAccessible* object = call.object;
    const auto text = [&](auto read) -> AccessibilityResult<AccessibilityValue> {
        const auto value = invoke(call, [&](GError** error) { return read(object, error); });
        if (!value) {
            return AccessibilityError::cannotComplete;
        }
        if (*value == nullptr) {
            return AccessibilityError::noValue;  // answered: it has none
        }
        std::string result = foundation::text::decodeUtf8Lossy(std::string_view(*value));
        g_free(*value);
        return AccessibilityValue(std::move(result));
    };
    const auto objectAttribute = [&](const char* key) -> std::optional<std::string> {
        const auto attributes =
            invoke(call, [&](GError** error) { return atspi_accessible_get_attributes(object, error); });
        if (!attributes || *attributes == nullptr) {
            return std::nullopt;
        }
        auto value = lookup(*attributes, key);
        g_hash_table_unref(*attributes);
        return value;
    };
    const auto hasState = [&](AtspiStateType state) -> std::optional<bool> {
        const auto states = invoke(call, [&](GError**) { return atspi_accessible_get_state_set(object); });
        if (!states || *states == nullptr) {
            return std::nullopt;
        }
        const bool contains = atspi_state_set_contains(*states, state);
        g_object_unref(*states);
        return contains;
    };
    const auto role = [&]() {
        return invoke(call, [&](GError** error) { return atspi_accessible_get_role(object, error); });
    };

    if (attribute == "AXRole" || attribute == "AXSubrole") {
        const auto value = role();
        if (!value) {
            return AccessibilityError::invalidElement;
        }
        if (attribute == "AXSubrole") {
            auto subrole = AtspiRoles::subrole(
                *value, *value == ATSPI_ROLE_ENTRY ? objectAttribute("xml-roles").value_or("") : "");
            return subrole ? AccessibilityResult<AccessibilityValue>(AccessibilityValue(*subrole))
                           : AccessibilityError::noValue;
        }
        bool multiLine = false;
        if (*value == ATSPI_ROLE_TEXT || *value == ATSPI_ROLE_PARAGRAPH || *value == ATSPI_ROLE_DOCUMENT_TEXT) {
            const auto state = hasState(ATSPI_STATE_MULTI_LINE);
            if (!state) {
                return AccessibilityError::cannotComplete;
            }
            multiLine = *state;
        }
        return AccessibilityValue(AtspiRoles::role(*value, multiLine));
    }
    if (attribute == "AXTitle") {
        return text(atspi_accessible_get_name);
    }
    if (attribute == "AXDescription") {
        return text(atspi_accessible_get_description);
    }
    if (attribute == "AXIdentifier") {
        return text(atspi_accessible_get_accessible_id);
    }
    if (attribute == "AXFocused" || attribute == "AXEditable") {
        const auto state = hasState(attribute == "AXFocused" ? ATSPI_STATE_FOCUSED : ATSPI_STATE_EDITABLE);
        if (!state) {
            return AccessibilityError::cannotComplete;
        }
        return AccessibilityValue(*state);
    }
    if (attribute == "AXPlaceholderValue" || attribute == "AXDOMIdentifier" || attribute == "AXDOMClassList") {
        const char* key = attribute == "AXPlaceholderValue" ? "placeholder-text"
                          : attribute == "AXDOMIdentifier"  ? "id"
                                                            : "class";
        auto value = objectAttribute(key);
        if (!value) {
            return AccessibilityError::noValue;
        }
        if (attribute != "AXDOMClassList") {
            return AccessibilityValue(*value);
        }
        AccessibilityArray classes;
        for (const auto& name : foundation::text::splitOnWhitespaceAndNewlines(*value)) {
            classes.emplace_back(name);
        }
        return AccessibilityValue(std::move(classes));
    }
    if (attribute == "AXParent") {
        const auto parent = invoke(call, [&](GError** error) { return atspi_accessible_get_parent(object, error); });
        if (!parent || *parent == nullptr) {
            return AccessibilityError::noValue;
        }
        Owned<AtspiAccessible> owned(*parent);
        if (atspi_accessible_get_role(owned.get(), nullptr) == ATSPI_ROLE_DESKTOP_FRAME) {
            return AccessibilityError::noValue;
        }
        return AccessibilityValue(handle(owned.get()));
    }
    if (attribute == "AXChildren") {
        const auto count =
            invoke(call, [&](GError** error) { return atspi_accessible_get_child_count(object, error); });
        if (!count) {
            return AccessibilityError::cannotComplete;
        }
        AccessibilityArray children;
        for (gint index = 0; index < std::min(*count, maximumChildren); ++index) {
            const auto child =
                invoke(call, [&](GError** error) { return atspi_accessible_get_child_at_index(object, index, error); });
            if (!child) {
                return AccessibilityError::cannotComplete;
            }
            if (*child != nullptr) {
                Owned<AtspiAccessible> owned(*child);
                children.emplace_back(handle(owned.get()));
            }
        }
        return AccessibilityValue(std::move(children));
    }
    if (attribute == "AXFrame") {
        const auto frame = extentsOf(call, object);
        if (!frame) {
            return AccessibilityError::attributeUnsupported;
        }
        if (auto points = toPoints(*call.application, *frame)) {
            return AccessibilityValue(*points);
        }
        return AccessibilityError::noValue;
    }
    if (attribute == "AXFocusedWindow") {
        AtspiAccessible* frame = activeFrame(call);
        if (frame == nullptr) {
            return AccessibilityError::noValue;
        }
        Owned<AtspiAccessible> owned(frame);
        return AccessibilityValue(handle(frame));
    }
    if (attribute == "AXURL") {
        const auto value = role();
        if (!value || *value != ATSPI_ROLE_DOCUMENT_WEB) {
            return AccessibilityError::attributeUnsupported;
        }
        Owned<AtspiDocument> document(atspi_accessible_get_document_iface(object));
        if (!document) {
            return AccessibilityError::attributeUnsupported;
        }
        for (const char* name : {"DocURL", "URI"}) {
            const auto url = invoke(call, [&](GError** error) {
                return atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(name), error);
            });
            if (url && *url != nullptr) {
                std::string absolute = *url;
                g_free(*url);
                if (!absolute.empty()) {
                    return AccessibilityValue(AccessibilityURL{absolute});
                }
            }
        }
        return AccessibilityError::noValue;
    }
    if (attribute == "AXValue" || attribute == "AXSelectedTextRange" || attribute == "AXNumberOfCharacters" ||
        attribute == "AXFont") {
        return readTextAttribute(call, attribute);
    }
    return AccessibilityError::attributeUnsupported;
}

}  // namespace quillora::platform
