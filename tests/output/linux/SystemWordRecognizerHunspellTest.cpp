// The system word recognizer over the Hunspell checker and the installed English dictionary.

#include "output/SystemWordRecognizer.h"

#include "foundation/VirtualTimeExecutor.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "support/MissingComponent.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillora {
namespace {

TEST(SystemWordRecognizerHunspellTest, RecognisesEnglishWithTheInstalledDictionary)
{
    if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic")) {
        QUILLORA_MISSING_COMPONENT("the en_US Hunspell dictionary (hunspell-en-us) is not installed");
    }
    foundation::VirtualTimeExecutor executor;
    platform::HunspellSpellChecker checker({"/usr/share/hunspell"}, platform::Locale("en_US"));
    platform::SpellChecker::Install install(checker);
    const SystemWordRecognizer recognizer;

    EXPECT_TRUE(recognizer.isValidWord("hello", "en-US"));
    EXPECT_FALSE(recognizer.isValidWord("helo", "en"));
    EXPECT_TRUE(recognizer.hasGuesses("helo", "en"));
    EXPECT_TRUE(recognizer.hasCompletion("hel", "en-GB"));
    EXPECT_FALSE(recognizer.hasCompletion("xqzvj", "en"));
    // A language without a dictionary falls back to the checker's own language.
    EXPECT_FALSE(recognizer.isValidWord("helo", "tlh"));
}

}  // namespace
}  // namespace quillora
