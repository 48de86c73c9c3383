#include <gtest/gtest.h>

#include "foundation/JsonDecoding.h"
#include "personalization/KnowledgeGlossaryEntry.h"
#include "personalization/LearnedPhrase.h"
#include "personalization/PersonalDictionaryEntry.h"

namespace quillora {
namespace {

using foundation::Json;
using foundation::WallTime;

const foundation::Uuid kId = *foundation::Uuid::fromString("f7f3e922-2e85-43c5-b68a-3ef03f4c97c1");

TEST(PersonalizationRecordsTest, RoundTripThroughJsonKeepsEveryField)
{
    const PersonalDictionaryEntry entry{.id = kId,
                                        .trigger = "brb",
                                        .replacement = "be right back",
                                        .note = "",
                                        .createdAt = WallTime::fromTimeIntervalSinceReferenceDate(760000000.125),
                                        .updatedAt = WallTime::fromTimeIntervalSinceReferenceDate(760000001.5)};
    EXPECT_EQ(entry.toJson()["id"], "F7F3E922-2E85-43C5-B68A-3EF03F4C97C1");
    EXPECT_EQ(PersonalDictionaryEntry::fromJson(Json::parse(entry.toJson().dump())), entry);

    const KnowledgeGlossaryEntry glossary{.id = kId,
                                          .term = "Q",
                                          .definition = "d",
                                          .aliases = {"x", "y"},
                                          .note = "n",
                                          .isBuiltIn = true,
                                          .createdAt = WallTime::fromTimeIntervalSinceReferenceDate(1.25)};
    EXPECT_EQ(KnowledgeGlossaryEntry::fromJson(Json::parse(glossary.toJson().dump())), glossary);

    const LearnedPhrase phrase{.phrase = "see you",
                               .bundleIdentifier = "com.apple.mail",
                               .applicationName = "Mail",
                               .count = 3,
                               .lastUsedAt = WallTime::fromTimeIntervalSinceReferenceDate(9.75)};
    EXPECT_EQ(LearnedPhrase::fromJson(Json::parse(phrase.toJson().dump())), phrase);
}

TEST(PersonalizationRecordsTest, PhraseWithoutApplicationWritesThreeKeysAndIsGlobal)
{
    const LearnedPhrase phrase{.phrase = "see you", .count = 1};
    const Json json = phrase.toJson();
    EXPECT_EQ(json.size(), 3u);
    EXPECT_TRUE(json.contains("phrase") && json.contains("count") && json.contains("lastUsedAt"));
    EXPECT_EQ(phrase.identity(), "global::see you");
    EXPECT_EQ((LearnedPhrase{.phrase = "see you", .bundleIdentifier = "global"}).identity(), "global::see you");
    EXPECT_EQ((LearnedPhrase{.bundleIdentifier = "com.a"}).identity(), "com.a::");
    EXPECT_EQ(
        LearnedPhrase::fromJson(Json::parse(R"({"phrase":"a","count":2,"lastUsedAt":0,"bundleIdentifier":null})")),
        (LearnedPhrase{.phrase = "a", .count = 2}));
}

TEST(PersonalizationRecordsTest, ReadingIsStrict)
{
    const std::string entry =
        R"("id":"F7F3E922-2E85-43C5-B68A-3EF03F4C97C1","trigger":"t","replacement":"r","createdAt":1,"updatedAt":2)";
    const std::string glossary =
        R"("id":"F7F3E922-2E85-43C5-B68A-3EF03F4C97C1","term":"t","definition":"d","note":"","isBuiltIn":false,"createdAt":1,"updatedAt":2)";
    struct Case {
        std::string json;
        bool reads;
        bool dictionary;
    };
    const std::vector<Case> cases{
        {"{" + entry + R"(,"note":""})", true, true},
        {"{" + entry + "}", false, true},
        {"{" + entry + R"(,"note":null})", false, true},
        {"{" + entry + R"(,"note":"","extra":[1]})", true, true},
        {R"({"id":"not-a-uuid","trigger":"t","replacement":"r","note":"","createdAt":1,"updatedAt":2})", false, true},
        {"{" + glossary + R"(,"aliases":[]})", true, false},
        {"{" + glossary + "}", false, false},
        {"{" + glossary + R"(,"aliases":[1]})", false, false},
    };
    for (const Case& c : cases) {
        const auto read = [&] {
            c.dictionary ? (void)PersonalDictionaryEntry::fromJson(Json::parse(c.json))
                         : (void)KnowledgeGlossaryEntry::fromJson(Json::parse(c.json));
        };
        if (c.reads) {
            EXPECT_NO_THROW(read()) << c.json;
        } else {
            EXPECT_THROW(read(), foundation::JsonDecodingError) << c.json;
        }
    }
    EXPECT_THROW(LearnedPhrase::fromJson(Json::parse(R"({"phrase":"a","count":2.5,"lastUsedAt":0})")),
                 foundation::JsonDecodingError);
    EXPECT_THROW(LearnedPhrase::fromJson(Json::parse(R"({"phrase":"a","count":2,"lastUsedAt":"0"})")),
                 foundation::JsonDecodingError);
}

TEST(PersonalizationRecordsTest, EqualityComparesEveryFieldButIdentityDoesNot)
{
    const PersonalDictionaryEntry a{.id = kId, .trigger = "t", .replacement = "r"};
    PersonalDictionaryEntry b = a;
    b.updatedAt += 1;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id, b.id);
    const LearnedPhrase first{.phrase = "p", .count = 1};
    const LearnedPhrase second{.phrase = "p", .applicationName = "Mail", .count = 2};
    EXPECT_NE(first, second);
    EXPECT_EQ(first.identity(), second.identity());
}

}  // namespace
}  // namespace quillora
