#pragma once

// JSON pieces shared by the personalization records: identifiers as 36-character upper-case
// hyphenated text, dates as seconds since 2001-01-01 00:00:00 UTC with fraction.

#include <string_view>

#include "foundation/JsonDecoding.h"
#include "foundation/Uuid.h"
#include "foundation/WallTime.h"

namespace quillora::personalizationJson {

// Throw foundation::JsonDecodingError naming the key when it is missing or of another form.
foundation::Uuid requireUuid(const foundation::Json& object, std::string_view key);
foundation::WallTime requireDate(const foundation::Json& object, std::string_view key);

foundation::Json dateJson(foundation::WallTime date);

}  // namespace quillora::personalizationJson
