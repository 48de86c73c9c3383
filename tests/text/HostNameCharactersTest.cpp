#include "text/HostNameCharacters.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(HostNameCharacters, AcceptsOnlyLowerCaseLettersDigitsDotsAndHyphens)
{
    const struct {
        const char* text;
        bool hasNonHost;
    } cases[] = {
        {"", false},
        {"mail.google.com", false},
        {"my-site9.example", false},
        {"Example.com", true},
        {"exa mple.com", true},
        {"under_score.com", true},
        {"b\u00fccher.de", true},
        {"example.com/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containsNonHostCharacters(c.text), c.hasNonHost) << c.text;
    }
}

}  // namespace
}  // namespace quillora
