#include "personalization/WritingHistorySample.h"

#include "personalization/PersonalizationRecordJson.h"

namespace quillora {

foundation::Json WritingHistorySample::toJson() const
{
    foundation::Json object{{"text", text}, {"createdAt", personalizationJson::dateJson(createdAt)}};
    if (appBundleIdentifier) {
        object["appBundleIdentifier"] = *appBundleIdentifier;
    }
    return object;
}

WritingHistorySample WritingHistorySample::fromJson(const foundation::Json& object)
{
    return {
        .text = foundation::requireString(object, "text"),
        .appBundleIdentifier = foundation::optionalString(object, "appBundleIdentifier"),
        .createdAt = personalizationJson::requireDate(object, "createdAt"),
    };
}

}  // namespace quillora
