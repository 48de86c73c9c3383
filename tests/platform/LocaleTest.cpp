#include "platform/Locale.h"

#include "foundation/ProcessInfo.h"

#include <gtest/gtest.h>

namespace quillora::platform {
namespace {

TEST(LocaleTest, ComesFromTheMessagesLocaleOfTheEnvironment)
{
    struct Case {
        std::map<std::string, std::string> environment;
        const char* identifier;
    };
    const Case cases[] = {
        {{{"LANG", "en_GB.UTF-8"}}, "en_GB"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_CH.UTF-8"}}, "de_CH"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_CH"}, {"LC_ALL", "fr_CA.UTF-8"}}, "fr_CA"},
        {{{"LANG", "de_DE@euro"}, {"LC_ALL", ""}}, "de_DE"},
        {{{"LANG", "sr_RS.UTF-8@latin"}}, "sr_RS"},
        {{{"LANG", "C.UTF-8"}}, "en_US_POSIX"},
        {{{"LANG", "POSIX"}}, "en_US_POSIX"},
        {{{"LANG", "../../etc/passwd"}}, "en_US_POSIX"},
        {{}, "en_US_POSIX"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(Locale::fromEnvironment(testCase.environment).identifier(), testCase.identifier);
    }

    foundation::ProcessInfo::Override process(foundation::ProcessInfo({{"LANG", "pt_BR.UTF-8"}}, {"app"}));
    EXPECT_EQ(Locale::current().identifier(), "pt_BR");
}

TEST(LocaleTest, LanguageAndRegionCodes)
{
    struct Case {
        const char* identifier;
        std::optional<std::string> language;
        std::optional<std::string> region;
    };
    const Case cases[] = {
        {"en_GB", "en", "GB"},   {"en", "en", std::nullopt},  {"sr_Latn_RS", "sr", "RS"},
        {"es_419", "es", "419"}, {"en_US_POSIX", "en", "US"}, {"", std::nullopt, std::nullopt},
    };
    for (const Case& testCase : cases) {
        const Locale locale(testCase.identifier);
        EXPECT_EQ(locale.languageCode(), testCase.language) << testCase.identifier;
        EXPECT_EQ(locale.regionCode(), testCase.region) << testCase.identifier;
    }
}

TEST(LocaleTest, OverridesNestAndRestore)
{
    const Locale real = Locale::current();
    {
        Locale::Override outer(Locale("en_IE"));
        EXPECT_EQ(Locale::current().identifier(), "en_IE");
        {
            Locale::Override inner(Locale("ja_JP"));
            EXPECT_EQ(Locale::current().identifier(), "ja_JP");
        }
        EXPECT_EQ(Locale::current().identifier(), "en_IE");
    }
    EXPECT_EQ(Locale::current(), real);
}

}  // namespace
}  // namespace quillora::platform
