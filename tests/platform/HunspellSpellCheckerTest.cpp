#include "platform/linux/HunspellSpellChecker.h"

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "support/MissingComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace quillora::platform {
namespace {

using Range = SpellChecker::Range;

class HunspellSpellCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic")) {
            QUILLORA_MISSING_COMPONENT("the en_US Hunspell dictionary (hunspell-en-us) is not installed");
        }
    }

    // A checker over the system's dictionaries; shared, as loading one takes a moment.
    static HunspellSpellChecker& system()
    {
        static HunspellSpellChecker checker({"/usr/share/hunspell"}, Locale("en_US"));
        return checker;
    }
};

TEST_F(HunspellSpellCheckerTest, RecognisesWordsAndGuessesForMisspellings)
{
    HunspellSpellChecker& checker = system();
    EXPECT_EQ(checker.checkSpelling("hello", 0, "en_US", 1), std::nullopt);
    EXPECT_EQ(checker.checkSpelling("Hello, don\u2019t worry", 0, "en", 1), std::nullopt);
    EXPECT_EQ(checker.checkSpelling("helo", 0, "en_US", 1), (Range{0, 4}));
    EXPECT_EQ(checker.checkSpelling("I said helo twice", 0, "", 1), (Range{7, 4}));

    const std::optional<std::vector<std::string>> guesses = checker.guesses({0, 4}, "helo", "en_US", 1);
    ASSERT_TRUE(guesses.has_value());
    EXPECT_NE(std::ranges::find(*guesses, "hello"), guesses->end());
    EXPECT_EQ(checker.correction({0, 3}, "teh", "en_US", 1), "the");
    EXPECT_EQ(checker.correction({0, 5}, "hello", "en_US", 1), std::nullopt);
}

TEST_F(HunspellSpellCheckerTest, CorrectlySpelledWordsHaveNoGuesses)
{
    // Hunspell itself suggests near words for correct ones ("unto" and "in to" for "into");
    // the checker answers none for a word the dictionary accepts.
    HunspellSpellChecker& checker = system();
    for (const std::string word : {"hello", "into", "Thanks", "someone", "together", "the"}) {
        EXPECT_EQ(checker.guesses({0, foundation::text::utf16Length(word)}, word, "en_US", 1),
                  std::vector<std::string>())
            << word;
    }
}

TEST_F(HunspellSpellCheckerTest, CompletesPartialWordsFromTheWordList)
{
    HunspellSpellChecker& checker = system();
    const std::optional<std::vector<std::string>> completions = checker.completions({0, 3}, "hel", "en_US", 1);
    ASSERT_TRUE(completions.has_value());
    ASSERT_FALSE(completions->empty());
    for (const std::string& word : *completions) {
        EXPECT_TRUE(foundation::text::lowercased(word).starts_with("hel")) << word;
    }
    EXPECT_NE(std::ranges::find(*completions, "help"), completions->end());
    EXPECT_LE(completions->front().size(), completions->back().size());

    const std::optional<std::vector<std::string>> capitalised = checker.completions({0, 3}, "Hel", "en_US", 1);
    ASSERT_TRUE(capitalised.has_value());
    EXPECT_NE(std::ranges::find(*capitalised, "Help"), capitalised->end());

    EXPECT_EQ(checker.completions({0, 5}, "xqzvj", "en_US", 1), std::vector<std::string>());
}

TEST_F(HunspellSpellCheckerTest, LanguagesComeFromInstalledDictionaries)
{
    HunspellSpellChecker& checker = system();
    const std::vector<std::string> languages = checker.availableLanguages();
    EXPECT_NE(std::ranges::find(languages, "en_US"), languages.end());
    EXPECT_NE(std::ranges::find(languages, "en"), languages.end());
    EXPECT_EQ(checker.language(), "en_US");

    if (std::ranges::find(languages, "tlh") == languages.end()) {
        EXPECT_EQ(checker.checkSpelling("nuqneH", 0, "tlh", 1), std::nullopt);
        EXPECT_EQ(checker.guesses({0, 6}, "nuqneH", "tlh", 1), std::nullopt);
        EXPECT_EQ(checker.completions({0, 3}, "nuq", "tlh", 1), std::nullopt);
    }

    // A locale without a dictionary of its language falls back to English.
    EXPECT_EQ(HunspellSpellChecker({"/usr/share/hunspell"}, Locale("tlh_XX")).language(), "en_US");
}

class HunspellDictionaryFolderTest : public ::testing::Test {
protected:
    HunspellDictionaryFolderTest()
    {
        folder =
            std::filesystem::temp_directory_path() / ("quillora-hunspell-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~HunspellDictionaryFolderTest() override { std::filesystem::remove_all(folder); }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    std::filesystem::path folder;
};

TEST_F(HunspellDictionaryFolderTest, ReadsDictionariesInTheirOwnEncoding)
{
    // "café" and "cafétéria" in ISO 8859-1, one with a flag and one with an escaped slash.
    write("xx_XX.aff", "SET ISO8859-1\n");
    write("xx_XX.dic", "3\ncaf\xE9/A\ncaf\xE9t\xE9ria\nand\\/or\n");
    write("yy_ZZ.dic", "1\nlonely\n");  // no affix file: not a dictionary
    HunspellSpellChecker checker({folder}, Locale("xx_XX"));

    EXPECT_EQ(checker.availableLanguages(), (std::vector<std::string>{"xx", "xx_XX"}));
    EXPECT_EQ(checker.language(), "xx_XX");
    EXPECT_EQ(checker.checkSpelling("caf\u00E9", 0, "xx", 1), std::nullopt);
    EXPECT_EQ(checker.checkSpelling("cafe", 0, "xx", 1), (Range{0, 4}));
    EXPECT_EQ(checker.completions({0, 3}, "Caf", "", 1),
              (std::vector<std::string>{"Caf\u00E9", "Caf\u00E9t\u00E9ria"}));
    EXPECT_EQ(checker.completions({0, 3}, "and", "", 1), (std::vector<std::string>{"and/or"}));
}

TEST_F(HunspellDictionaryFolderTest, NoDictionariesMeansNoLanguage)
{
    HunspellSpellChecker checker({folder, folder / "missing"}, Locale("en_US"));
    EXPECT_TRUE(checker.availableLanguages().empty());
    EXPECT_EQ(checker.language(), "");
    EXPECT_EQ(checker.checkSpelling("helo", 0, "", 1), std::nullopt);
    EXPECT_EQ(checker.guesses({0, 4}, "helo", "", 1), std::nullopt);
}

}  // namespace
}  // namespace quillora::platform
