#include "platform/linux/Appcast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora::platform {
namespace {

foundation::Bytes bytes(const std::string& text) { return foundation::Bytes(text.begin(), text.end()); }

TEST(AppcastTest, VersionsCompareRunByRun)
{
    struct Case {
        const char* left;
        const char* right;
        std::strong_ordering order;
    };
    const std::vector<Case> cases = {
        {"1.10", "1.9", std::strong_ordering::greater},  {"1.2.1", "1.2", std::strong_ordering::greater},
        {"2", "2", std::strong_ordering::equal},         {"1.02", "1.2", std::strong_ordering::equal},
        {"1.2", "1.2.0", std::strong_ordering::less},    {"99999999999999999999", "9", std::strong_ordering::greater},
        {"1.0b2", "1.0b10", std::strong_ordering::less}, {"1.0a1", "1.0b1", std::strong_ordering::less},
        {"", "1", std::strong_ordering::less},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(appcast::compareVersions(testCase.left, testCase.right), testCase.order)
            << testCase.left << " vs " << testCase.right;
    }
}

TEST(AppcastTest, ReadsItemsOfTheUpdateFrameworksForm)
{
    const std::string feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Quillora</title>
    <item>
      <title>Version 1.5</title>
      <sparkle:version>15</sparkle:version>
      <sparkle:shortVersionString>1.5</sparkle:shortVersionString>
      <enclosure url="https://example.com/Quillora-1.5.AppImage" length="1234" type="application/octet-stream"
                 sparkle:edSignature="c2lnbmF0dXJl"/>
    </item>
    <item>
      <title>Version 1.6 for macOS</title>
      <enclosure url="https://example.com/Quillora-1.6.zip" length="99" sparkle:version="16"
                 sparkle:shortVersionString="1.6" sparkle:os="macos"/>
    </item>
    <item><title>No enclosure</title><sparkle:version>17</sparkle:version></item>
  </channel>
</rss>)";
    const std::vector<AppcastItem> items = appcast::parse(bytes(feed));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (AppcastItem{.title = "Version 1.5",
                                     .version = "15",
                                     .shortVersionString = "1.5",
                                     .enclosureURL = "https://example.com/Quillora-1.5.AppImage",
                                     .length = 1234,
                                     .edSignature = "c2lnbmF0dXJl"}));
    EXPECT_EQ(items[1].version, "16");
    EXPECT_EQ(items[1].os, "macos");
    EXPECT_EQ(items[1].edSignature, std::nullopt);

    // The macOS item is skipped; the newest newer one for Linux is taken.
    EXPECT_EQ(appcast::newestUpdate(items, "14").value().version, "15");
    EXPECT_EQ(appcast::newestUpdate(items, "15"), std::nullopt);
}

TEST(AppcastTest, RefusesWhatIsNotAnRssDocument)
{
    for (const std::string& text : {std::string("not xml"), std::string("<html><body/></html>"),
                                    std::string("<rss><channel><item></channel></rss>"), std::string(),
                                    std::string("<!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss>&a;</rss>")}) {
        EXPECT_THROW(appcast::parse(bytes(text)), AppcastParseError) << text;
    }
}

}  // namespace
}  // namespace quillora::platform
