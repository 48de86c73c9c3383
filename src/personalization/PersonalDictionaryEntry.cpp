#include "personalization/PersonalDictionaryEntry.h"

#include "personalization/PersonalizationRecordJson.h"

namespace quillora {

using namespace personalizationJson;

foundation::Json PersonalDictionaryEntry::toJson() const
{
    return {{"id", id.uuidString()},
            {"trigger", trigger},
            {"replacement", replacement},
            {"note", note},
            {"createdAt", dateJson(createdAt)},
            {"updatedAt", dateJson(updatedAt)}};
}

PersonalDictionaryEntry PersonalDictionaryEntry::fromJson(const foundation::Json& object)
{
    return {
        .id = requireUuid(object, "id"),
        .trigger = foundation::requireString(object, "trigger"),
        .replacement = foundation::requireString(object, "replacement"),
        .note = foundation::requireString(object, "note"),
        .createdAt = requireDate(object, "createdAt"),
        .updatedAt = requireDate(object, "updatedAt"),
    };
}

}  // namespace quillora
