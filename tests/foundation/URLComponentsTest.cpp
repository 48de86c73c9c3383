#include "foundation/URLComponents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillora::foundation {
namespace {

TEST(URLComponentsTest, SplitsAURLAndWritesItBackUnchanged)
{
    struct Case {
        const char* url;
        std::optional<std::string> scheme;
        std::optional<std::string> host;
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;
    };
    const Case cases[] = {
        {"https://huggingface.co/a/b.gguf?download=true", "https", "huggingface.co", std::nullopt, "/a/b.gguf",
         "download=true"},
        {"http://user:pw@[::1]:8080/p%20q?#frag", "http", "[::1]", 8080, "/p%20q", ""},
        {"https://Host.Example", "https", "Host.Example", std::nullopt, "", std::nullopt},
        {"file:///tmp/x", "file", "", std::nullopt, "/tmp/x", std::nullopt},
        {"/relative/path?x=1", std::nullopt, std::nullopt, std::nullopt, "/relative/path", "x=1"},
        {"mailto:someone@example.com", "mailto", std::nullopt, std::nullopt, "someone@example.com", std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        const std::optional<URLComponents> components = URLComponents::parse(testCase.url);
        ASSERT_TRUE(components);
        EXPECT_EQ(components->scheme, testCase.scheme);
        EXPECT_EQ(components->host, testCase.host);
        EXPECT_EQ(components->port, testCase.port);
        EXPECT_EQ(components->path, testCase.path);
        EXPECT_EQ(components->query, testCase.query);
        EXPECT_EQ(components->string(), testCase.url);
    }
}

TEST(URLComponentsTest, TextThatIsNoURLGivesNone)
{
    for (const char* text : {"https://host/a b", "https://host:70000/", "https://host:8x/", "1http://host/",
                             "https://[::1/", "https://host/\t", "ht tp://host/"}) {
        EXPECT_FALSE(URLComponents::parse(text)) << text;
    }
}

TEST(URLComponentsTest, FileURLsEscapeEverythingButPlainPathCharacters)
{
    EXPECT_EQ(fileURL("/opt/Quillora/Quillora.AppImage"), "file:///opt/Quillora/Quillora.AppImage");
    EXPECT_EQ(fileURL("/home/a b/100%/Ærø#?"), "file:///home/a%20b/100%25/%C3%86r%C3%B8%23%3F");
}

}  // namespace
}  // namespace quillora::foundation
