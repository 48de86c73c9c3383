#include "platform/LanguageRecognizer.h"

#include "platform/linux/Cld2LanguageRecognizer.h"
#include "platform/sim/ScriptedLanguageRecognizer.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillora::platform {
namespace {

TEST(Cld2LanguageRecognizerTest, RecognisesLongSentencesConfidently)
{
    struct Case {
        const char* text;
        const char* languageCode;
    };
    const Case cases[] = {
        {"The quick brown fox jumps over the lazy dog while the children watch from the garden.", "en"},
        {"Der schnelle braune Fuchs springt über den faulen Hund, während die Kinder im Garten zuschauen.", "de"},
        {"素早い茶色の狐が怠け者の犬を飛び越え、子供たちは庭からそれを見ています。", "ja"},
        {"זהו משפט ארוך בעברית שנכתב כדי לבדוק את זיהוי השפה של הטקסט.", "he"},
        {"這是一個用於測試語言識別的繁體中文句子，它應該足夠長。", "zh-Hant"},
    };
    const Cld2LanguageRecognizer recognizer;
    for (const Case& testCase : cases) {
        const std::optional<LanguageHypothesis> found = recognizer.dominantLanguage(testCase.text);
        ASSERT_TRUE(found.has_value()) << testCase.text;
        EXPECT_EQ(found->languageCode, testCase.languageCode) << testCase.text;
        EXPECT_GE(found->confidence, 0.5) << testCase.text;
        EXPECT_LE(found->confidence, 1.0) << testCase.text;
    }
}

TEST(Cld2LanguageRecognizerTest, EmptyOrLetterlessTextHasNoLanguageAndShortTextLittleConfidence)
{
    const Cld2LanguageRecognizer recognizer;
    for (const char* text : {"", "   \n", "12345 678 !!", "\xff\xfe"}) {
        EXPECT_EQ(recognizer.dominantLanguage(text), std::nullopt) << text;
    }
    const std::optional<LanguageHypothesis> shortText = recognizer.dominantLanguage("ok");
    EXPECT_TRUE(!shortText || shortText->confidence < 0.5);
}

TEST(Cld2LanguageRecognizerTest, AnswersOnAnyThread)
{
    const Cld2LanguageRecognizer recognizer;
    std::optional<LanguageHypothesis> found;
    std::thread([&] {
        found = recognizer.dominantLanguage("Ceci est une phrase française assez longue pour être reconnue.");
    }).join();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->languageCode, "fr");
}

TEST(ScriptedLanguageRecognizerTest, GivesScriptedAnswersAndRecordsTheQuestions)
{
    ScriptedLanguageRecognizer recognizer;
    recognizer.setAnswer("Guten Tag zusammen", LanguageHypothesis{"de", 0.9});
    EXPECT_EQ(recognizer.dominantLanguage("Guten Tag zusammen"), (LanguageHypothesis{"de", 0.9}));
    EXPECT_EQ(recognizer.dominantLanguage("anything else"), std::nullopt);
    recognizer.setDefaultAnswer(LanguageHypothesis{"en", 0.4});
    EXPECT_EQ(recognizer.dominantLanguage("anything else"), (LanguageHypothesis{"en", 0.4}));
    EXPECT_EQ(recognizer.askedTexts(),
              (std::vector<std::string>{"Guten Tag zusammen", "anything else", "anything else"}));

    LanguageRecognizer::Install install(recognizer);
    EXPECT_EQ(&LanguageRecognizer::shared(), &recognizer);
}

}  // namespace
}  // namespace quillora::platform
