#include "platform/linux/atspi/AtspiRoles.h"

#include <atspi/atspi-constants.h>

namespace quillora::platform {

std::string AtspiRoles::role(int role, bool multiLine)
{
    switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT: return "AXTextField";
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT: return multiLine ? "AXTextArea" : "AXTextField";
    case ATSPI_ROLE_COMBO_BOX: return "AXComboBox";
    case ATSPI_ROLE_DOCUMENT_WEB: return "AXWebArea";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC: return "AXStaticText";
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON: return "AXButton";
    case ATSPI_ROLE_LINK: return "AXLink";
    case ATSPI_ROLE_MENU_ITEM: return "AXMenuItem";
    case ATSPI_ROLE_IMAGE: return "AXImage";
    case ATSPI_ROLE_DATE_EDITOR: return "AXDateTimeArea";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG: return "AXWindow";
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    default: return "AXGroup";
    }
}

std::optional<std::string> AtspiRoles::subrole(int role, std::string_view xmlRoles)
{
    if (role == ATSPI_ROLE_PASSWORD_TEXT) {
        return "AXSecureTextField";
    }
    if (role == ATSPI_ROLE_ENTRY && xmlRoles == "searchbox") {
        return "AXSearchField";
    }
    return std::nullopt;
}

}  // namespace quillora::platform
