#include "personalization/KnowledgeGlossaryEntry.h"

#include "personalization/PersonalizationRecordJson.h"

namespace quillora {

using namespace personalizationJson;

foundation::Json KnowledgeGlossaryEntry::toJson() const
{
    return {{"id", id.uuidString()},
            {"term", term},
            {"definition", definition},
            {"aliases", aliases},
            {"note", note},
            {"isBuiltIn", isBuiltIn},
            {"createdAt", dateJson(createdAt)},
            {"updatedAt", dateJson(updatedAt)}};
}

KnowledgeGlossaryEntry KnowledgeGlossaryEntry::fromJson(const foundation::Json& object)
{
    return {
        .id = requireUuid(object, "id"),
        .term = foundation::requireString(object, "term"),
        .definition = foundation::requireString(object, "definition"),
        .aliases = foundation::requireStringArray(object, "aliases"),
        .note = foundation::requireString(object, "note"),
        .isBuiltIn = foundation::requireBool(object, "isBuiltIn"),
        .createdAt = requireDate(object, "createdAt"),
        .updatedAt = requireDate(object, "updatedAt"),
    };
}

}  // namespace quillora
