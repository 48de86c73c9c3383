#include "output/SuggestionTextNormalization.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(SuggestionTextNormalization, UnifiesSpacesAndLineBreaksAndTrimsTheEnd)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"hello world", "hello world"},
        {"hello \u00a0\r\n", "hello"},
        {"a\u00a0b", "a b"},
        {"one\r\ntwo\rthree\n", "one\ntwo\nthree"},
        {"\r\r\n", ""},
        {" \t\u00a0\n", ""},
        {"  leading stays", "  leading stays"},
        {"ends with ideographic space\u3000", "ends with ideographic space"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedSuggestionText(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace quillora
