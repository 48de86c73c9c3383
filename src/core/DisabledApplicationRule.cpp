#include "core/DisabledApplicationRule.h"

namespace quillora {

foundation::Json DisabledApplicationRule::toJson() const
{
    return {{"bundleIdentifier", bundleIdentifier}, {"displayName", displayName}};
}

DisabledApplicationRule DisabledApplicationRule::fromJson(const foundation::Json& object)
{
    return {foundation::requireString(object, "bundleIdentifier"), foundation::requireString(object, "displayName")};
}

}  // namespace quillora
