// The dominant language over the CLD2 recogniser.

#include "text/LanguageHelpers.h"

#include "platform/linux/Cld2LanguageRecognizer.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(LanguageHelpersCld2Test, RealRecognizerFindsLongEnglishGermanAndJapaneseSentences)
{
    const platform::Cld2LanguageRecognizer recognizer;
    EXPECT_EQ(dominantLanguageCode("The weather was lovely, so we walked along the river until the sun went down.", 0.5,
                                   recognizer),
              "en");
    EXPECT_EQ(dominantLanguageCode("Wir haben uns entschieden, das Projekt erst nach den Sommerferien fortzusetzen.",
                                   0.5, recognizer),
              "de");
    EXPECT_EQ(dominantLanguageCode("明日の会議は午後三時から始まりますので、資料を事前に確認しておいてください。", 0.5,
                                   recognizer),
              "ja");
    EXPECT_EQ(dominantLanguageCode("hi there", 0.5, recognizer), std::nullopt);
}

}  // namespace
}  // namespace quillora
