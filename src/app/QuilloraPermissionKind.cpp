#include "app/QuilloraPermissionKind.h"

namespace quillora {

std::string privacySettingsURL(QuilloraPermissionKind kind)
{
    return "x-apple.systempreferences:com.apple.preference.security?" + std::string(toRawValue(kind));
}

}  // namespace quillora
