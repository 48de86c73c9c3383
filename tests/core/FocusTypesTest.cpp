#include "core/FocusCapability.h"
#include "core/FocusCapabilityRequirement.h"
#include "core/FocusSnapshot.h"
#include "core/FocusedInputSnapshot.h"
#include "core/FocusedWebContext.h"
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

FocusedInputSnapshot mailSnapshot()
{
    return FocusedInputSnapshot{
        .applicationName = "Mail",
        .bundleIdentifier = "com.apple.mail",
        .processIdentifier = 412,
        .elementIdentifier = "com.apple.mail-412-99",
        .role = "AXTextArea",
        .caretRect = {.x = 640.7, .y = 355.2, .width = 2, .height = 18},
        .caretSource = "boundsForRange",
        .caretQuality = CaretGeometryQuality::exact,
        .precedingText = "Hello there",
        .trailingText = "\nBest",
        .selection = {.location = 11, .length = 0},
        .focusChangeSequence = 7,
    };
}

TEST(FocusedInputSnapshot, IdentityKeyJoinsTheSixPartsOfTheTextState)
{
    FocusedInputSnapshot snapshot = mailSnapshot();
    EXPECT_EQ(snapshot.identityKey(), "11::0::Hello there::\nBest::plain::native");

    snapshot.isSecure = true;
    snapshot.selection = {.location = 3, .length = 5};
    snapshot.webContext = FocusedWebContext{.domain = "mail.google.com", .surface = FocusedWebContext::Surface::gmail};
    EXPECT_EQ(snapshot.identityKey(), "3::5::Hello there::\nBest::secure::mail.google.com");
}

TEST(FocusedInputSnapshot, CaretSourceCountsForEqualityButNotForTheKey)
{
    const FocusedInputSnapshot a = mailSnapshot();
    FocusedInputSnapshot b = a;
    b.caretSource = "estimatedFromFrame";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.identityKey(), b.identityKey());

    const FocusedInputSnapshot restamped = a.withFocusChangeSequence(8);
    EXPECT_EQ(restamped.focusChangeSequence, 8u);
    EXPECT_EQ(restamped.withFocusChangeSequence(7), a);
}

TEST(FocusCapability, SameReasonUnderDifferentCasesIsUnequal)
{
    EXPECT_NE(FocusCapability::blocked("No field."), FocusCapability::unsupported("No field."));
    EXPECT_NE(FocusCapability::blocked("No field."), FocusCapability::blocked("Secure field."));
    EXPECT_EQ(FocusCapability::unsupported("No field."), FocusCapability::unsupported("No field."));
    EXPECT_EQ(FocusCapability::supported(), FocusCapability());
    EXPECT_TRUE(FocusCapability::supported().isSupported());
    EXPECT_EQ(FocusCapability::blocked("Why").kind(), FocusCapability::Kind::blocked);
    EXPECT_EQ(FocusCapability::blocked("Why").reason(), "Why");

    FocusSnapshot first{.applicationName = "Mail", .capability = FocusCapability::supported()};
    FocusSnapshot second = first;
    second.capability = FocusCapability::unsupported("Missing caret bounds.");
    EXPECT_NE(first, second);
}

TEST(FocusCapabilityRequirement, TitlesAndMissingMessages)
{
    const struct {
        FocusCapabilityRequirement requirement;
        const char* raw;
        const char* title;
        const char* message;
    } table[] = {
        {FocusCapabilityRequirement::textValue, "textValue", "Text value", "Missing text value."},
        {FocusCapabilityRequirement::selectionRange, "selectionRange", "Selection range", "Missing selection range."},
        {FocusCapabilityRequirement::caretBounds, "caretBounds", "Caret bounds", "Missing caret bounds."},
        {FocusCapabilityRequirement::editableTarget, "editableTarget", "Editable target", "Missing editable target."},
    };
    ASSERT_EQ(std::size(table), allCases<FocusCapabilityRequirement>.size());
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(allCases<FocusCapabilityRequirement>[i], table[i].requirement);
        EXPECT_EQ(fromRawValue<FocusCapabilityRequirement>(table[i].raw), table[i].requirement);
        EXPECT_EQ(title(table[i].requirement), table[i].title);
        EXPECT_EQ(missingMessage(table[i].requirement), table[i].message);
    }
    EXPECT_FALSE(fromRawValue<FocusCapabilityRequirement>("caret"));
}

TEST(Rect, ComparesAsRectangles)
{
    const foundation::Rect rect{.x = 10, .y = 20, .width = 30, .height = 40};
    EXPECT_EQ(rect, (foundation::Rect{.x = 40, .y = 60, .width = -30, .height = -40}));
    EXPECT_NE(rect, (foundation::Rect{.x = 10, .y = 20, .width = 30, .height = 41}));
    EXPECT_EQ(rect.minX(), 10);
    EXPECT_EQ(rect.maxY(), 60);
    EXPECT_EQ(rect.midX(), 25);
}

TEST(FocusedWebContext, NormalizesWebDomains)
{
    const struct {
        const char* label;
        std::optional<std::string_view> input;
        std::optional<std::string> expected;
    } cases[] = {
        {"blanks, capitals and two www prefixes", "  WWW.www.Example.COM ", "example.com"},
        {"newlines around", "\ndocs.google.com\n", "docs.google.com"},
        {"only www", "www.", ""},
        {"www twice", "www.www.", ""},
        {"www without its dot stays", "wwwexample.com", "wwwexample.com"},
        {"absent", std::nullopt, std::nullopt},
        {"blank", "   ", std::nullopt},
        {"inner blank", "exa mple.com", std::nullopt},
        {"underscore", "my_site.com", std::nullopt},
        {"port", "example.com:8080", std::nullopt},
        {"non-ASCII", "b\u00fccher.de", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedWebDomain(c.input), c.expected) << c.label;
    }
}

TEST(FocusedWebContext, MatchesHostsAndSubdomainsOnly)
{
    EXPECT_TRUE(domainMatchesHost("slack.com", "slack.com"));
    EXPECT_TRUE(domainMatchesHost("WWW.App.Slack.com", "slack.com"));
    EXPECT_FALSE(domainMatchesHost("notslack.com", "slack.com"));
    EXPECT_FALSE(domainMatchesHost("slack.com.evil.net", "slack.com"));
    EXPECT_FALSE(domainMatchesHost("www.", "slack.com"));
    EXPECT_FALSE(domainMatchesHost("www.", "www."));
    EXPECT_FALSE(domainMatchesHost(std::nullopt, "slack.com"));
    EXPECT_FALSE(domainMatchesHost("slack.com", "bad host"));

    // Without subdomains only the host itself matches.
    EXPECT_TRUE(domainMatchesHost("www.google.com", "google.com", false));
    EXPECT_FALSE(domainMatchesHost("docs.google.com", "google.com", false));

    const std::string_view hosts[] = {"notion.so", "notion.com"};
    EXPECT_TRUE(domainMatchesAnyHost("team.notion.com", hosts));
    EXPECT_FALSE(domainMatchesAnyHost("team.notion.com", hosts, false));
    EXPECT_FALSE(domainMatchesAnyHost("notion.site", hosts));
}

TEST(FocusedWebContext, ClassifiesKnownWebApplications)
{
    using Surface = FocusedWebContext::Surface;
    const struct {
        std::optional<std::string_view> domain;
        Surface surface;
    } cases[] = {
        {"mail.google.com", Surface::gmail},
        {"docs.google.com", Surface::googleDocs},
        {"www.docs.google.com", Surface::googleDocs},
        {"google.com", Surface::unknown},
        {"discord.com", Surface::discord},
        {"ptb.discord.com", Surface::discord},
        {"app.slack.com", Surface::slack},
        {"myteam.slack.com", Surface::slack},
        {"www.notion.so", Surface::notion},
        {"notion.com", Surface::notion},
        {"my.1password.com", Surface::passwordManager},
        {"vault.bitwarden.com", Surface::passwordManager},
        {"app.dashlane.com", Surface::passwordManager},
        {"keepersecurity.com", Surface::passwordManager},
        {"lastpass.com", Surface::passwordManager},
        {"myslack.com", Surface::unknown},
        {"notdiscord.com", Surface::unknown},
        {"example.com", Surface::unknown},
        {"www.", Surface::unknown},
        {"bad domain", Surface::unknown},
        {std::nullopt, Surface::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FocusedWebContext::classifySurface(c.domain), c.surface) << c.domain.value_or("<none>");
    }
}

TEST(FocusedWebContext, SurfaceRawValuesAreTheCaseNames)
{
    const char* names[] = {"discord", "gmail", "googleDocs", "notion", "slack", "passwordManager", "unknown"};
    ASSERT_EQ(std::size(names), allCases<FocusedWebContext::Surface>.size());
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(toRawValue(allCases<FocusedWebContext::Surface>[i]), names[i]);
        EXPECT_EQ(fromRawValue<FocusedWebContext::Surface>(names[i]), allCases<FocusedWebContext::Surface>[i]);
    }
    EXPECT_FALSE(fromRawValue<FocusedWebContext::Surface>("Gmail"));
}

}  // namespace
}  // namespace quillora
