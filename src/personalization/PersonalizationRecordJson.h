#pragma once

// JSON pieces shared by the personalization records: identifiers as 36-character upper-case
// hyphenated text, dates as seconds since 2001-01-01 00:00:00 UTC with fraction.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Bytes.h"
#include "foundation/JsonDecoding.h"
#include "foundation/Uuid.h"
#include "foundation/WallTime.h"

namespace quillora::personalizationJson {

// Throw foundation::JsonDecodingError naming the key when it is missing or of another form.
foundation::Uuid requireUuid(const foundation::Json& object, std::string_view key);
foundation::WallTime requireDate(const foundation::Json& object, std::string_view key);

foundation::Json dateJson(foundation::WallTime date);

// The records of a compact JSON array; none when the text is not one or any element fails
// to read.
template <class Record>
std::optional<std::vector<Record>> decodedList(const foundation::Bytes& json)
{
    try {
        const foundation::Json array = foundation::parseJson(std::string(json.begin(), json.end()));
        if (!array.is_array()) {
            return std::nullopt;
        }
        std::vector<Record> records;
        for (const foundation::Json& element : array) {
            records.push_back(Record::fromJson(element));
        }
        return records;
    } catch (const foundation::JsonDecodingError&) {
        return std::nullopt;
    }
}

// The records as one compact JSON array; none when a text in them is not UTF-8.
template <class Record>
std::optional<foundation::Bytes> encodedList(const std::vector<Record>& records)
{
    try {
        foundation::Json array = foundation::Json::array();
        for (const Record& record : records) {
            array.push_back(record.toJson());
        }
        const std::string json = array.dump();
        return foundation::Bytes(json.begin(), json.end());
    } catch (const foundation::Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace quillora::personalizationJson
