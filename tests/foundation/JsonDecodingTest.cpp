#include "foundation/JsonDecoding.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillora::foundation {
namespace {

const Json kRecord = parseJson(R"({
    "name": "Quillora", "count": 3, "whole": 5.0, "fraction": 5.5, "huge": 1e30,
    "big": 18446744073709551615, "negative": -7, "flag": true, "zero": 0,
    "nothing": null, "list": ["a", "b"], "mixed": ["a", 1], "inner": {"k": 1}
})");

// The key named by the decoding error, or a marker when nothing was thrown.
std::string errorKey(const std::function<void()>& read)
{
    try {
        read();
    } catch (const JsonDecodingError& error) {
        EXPECT_FALSE(error.message().empty());
        return error.key();
    }
    return "<no error>";
}

TEST(JsonDecoding, RequiredValuesOfTheRightType)
{
    EXPECT_EQ(requireString(kRecord, "name"), "Quillora");
    EXPECT_EQ(requireInt(kRecord, "count"), 3);
    EXPECT_EQ(requireInt(kRecord, "whole"), 5);
    EXPECT_EQ(requireInt(kRecord, "negative"), -7);
    EXPECT_DOUBLE_EQ(requireDouble(kRecord, "fraction"), 5.5);
    EXPECT_DOUBLE_EQ(requireDouble(kRecord, "count"), 3.0);
    EXPECT_TRUE(requireBool(kRecord, "flag"));
    EXPECT_EQ(requireStringArray(kRecord, "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(requireArray(kRecord, "mixed").size(), 2u);
    EXPECT_EQ(requireInt(requireObject(kRecord, "inner"), "k"), 1);
}

TEST(JsonDecoding, MissingKeysAndWrongTypesThrowNamingTheKey)
{
    struct Case {
        const char* label;
        std::function<void()> read;
        const char* key;
    };
    const Case cases[] = {
        {"missing string", [] { requireString(kRecord, "absent"); }, "absent"},
        {"null is not a string", [] { requireString(kRecord, "nothing"); }, "nothing"},
        {"number is not a string", [] { requireString(kRecord, "count"); }, "count"},
        {"fraction is not an integer", [] { requireInt(kRecord, "fraction"); }, "fraction"},
        {"too large for an integer", [] { requireInt(kRecord, "huge"); }, "huge"},
        {"above the int64 range", [] { requireInt(kRecord, "big"); }, "big"},
        {"string is not an integer", [] { requireInt(kRecord, "name"); }, "name"},
        {"boolean is not a number", [] { requireDouble(kRecord, "flag"); }, "flag"},
        {"zero is not a boolean", [] { requireBool(kRecord, "zero"); }, "zero"},
        {"object is not an array", [] { requireArray(kRecord, "inner"); }, "inner"},
        {"array is not an object", [] { requireObject(kRecord, "list"); }, "list"},
        {"array holding a number", [] { requireStringArray(kRecord, "mixed"); }, "mixed"},
        {"optional of the wrong type", [] { optionalString(kRecord, "count"); }, "count"},
        {"optional boolean given a number", [] { optionalBool(kRecord, "zero"); }, "zero"},
        {"not an object at all", [] { requireString(Json::array(), "name"); }, ""},
        {"malformed text", [] { parseJson("{\"a\": "); }, ""},
        {"invalid UTF-8", [] { parseJson("\"\xFF\""); }, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorKey(c.read), c.key) << c.label;
    }
}

TEST(JsonDecoding, OptionalValuesTreatAbsenceAndNullAsNone)
{
    EXPECT_EQ(optionalString(kRecord, "absent"), std::nullopt);
    EXPECT_EQ(optionalString(kRecord, "nothing"), std::nullopt);
    EXPECT_EQ(optionalString(kRecord, "name"), "Quillora");
    EXPECT_EQ(optionalInt(kRecord, "count"), 3);
    EXPECT_EQ(optionalInt(kRecord, "nothing"), std::nullopt);
    EXPECT_EQ(optionalDouble(kRecord, "fraction"), 5.5);
    EXPECT_EQ(optionalBool(kRecord, "flag"), true);

    EXPECT_EQ(keyState(kRecord, "absent"), JsonKeyState::absent);
    EXPECT_EQ(keyState(kRecord, "nothing"), JsonKeyState::null);
    EXPECT_EQ(keyState(kRecord, "zero"), JsonKeyState::present);
}

TEST(JsonDecoding, ObjectValuesAreChecked)
{
    EXPECT_NO_THROW(requireObjectValue(kRecord));
    try {
        requireObjectValue(Json::array(), "profile list entry");
        FAIL();
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.message(), "The profile list entry must be a JSON object, not array.");
    }
}

}  // namespace
}  // namespace quillora::foundation
