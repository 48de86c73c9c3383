#include "foundation/URLComponents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillora::foundation {
namespace {

TEST(UrlTest, HostOfAnAbsoluteUrl)
{
    const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
        {"https://WWW.Example.com/x", "WWW.Example.com"},
        {"https://user:secret@mail.example.com:8443/inbox?x#y", "mail.example.com"},
        {"http://[::1]:8080/", "::1"},
        {"ftp://files.example.org", "files.example.org"},
        {"https://example.com?q=1", "example.com"},
        {"about:blank", std::nullopt},
        {"file:///tmp/page.html", std::nullopt},
        {"example.com/page", std::nullopt},
        {"//example.com/page", std::nullopt},
        {"1http://example.com", std::nullopt},
        {"https://exa mple.com", std::nullopt},
        {"https://example.com:80a/", std::nullopt},
        {"https://[::1/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, host] : cases) {
        EXPECT_EQ(urlHost(url), host) << url;
    }
}

}  // namespace
}  // namespace quillora::foundation
