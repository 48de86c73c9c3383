#include "personalization/PersonalizationRecordJson.h"

#include <string>

namespace quillora::personalizationJson {

foundation::Uuid requireUuid(const foundation::Json& object, std::string_view key)
{
    const std::optional<foundation::Uuid> uuid = foundation::Uuid::fromString(foundation::requireString(object, key));
    if (!uuid) {
        throw foundation::JsonDecodingError(std::string(key), "\"" + std::string(key) + "\" is not a UUID");
    }
    return *uuid;
}

foundation::WallTime requireDate(const foundation::Json& object, std::string_view key)
{
    return foundation::WallTime::fromTimeIntervalSinceReferenceDate(foundation::requireDouble(object, key));
}

foundation::Json dateJson(foundation::WallTime date) { return date.timeIntervalSinceReferenceDate(); }

}  // namespace quillora::personalizationJson
