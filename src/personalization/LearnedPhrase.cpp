#include "personalization/LearnedPhrase.h"

#include "personalization/PersonalizationRecordJson.h"

namespace quillora {

using namespace personalizationJson;

std::string LearnedPhrase::identity() const { return bundleIdentifier.value_or("global") + "::" + phrase; }

foundation::Json LearnedPhrase::toJson() const
{
    foundation::Json object{{"phrase", phrase}, {"count", count}, {"lastUsedAt", dateJson(lastUsedAt)}};
    if (bundleIdentifier) {
        object["bundleIdentifier"] = *bundleIdentifier;
    }
    if (applicationName) {
        object["applicationName"] = *applicationName;
    }
    return object;
}

LearnedPhrase LearnedPhrase::fromJson(const foundation::Json& object)
{
    return {
        .phrase = foundation::requireString(object, "phrase"),
        .bundleIdentifier = foundation::optionalString(object, "bundleIdentifier"),
        .applicationName = foundation::optionalString(object, "applicationName"),
        .count = foundation::requireInt(object, "count"),
        .lastUsedAt = requireDate(object, "lastUsedAt"),
    };
}

}  // namespace quillora
