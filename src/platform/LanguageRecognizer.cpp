#include "platform/LanguageRecognizer.h"

#include "platform/linux/Cld2LanguageRecognizer.h"

namespace quillora::platform {

LanguageRecognizer& LanguageRecognizer::shared()
{
    return SharedService<LanguageRecognizer>::get([]() -> LanguageRecognizer& {
        static Cld2LanguageRecognizer recognizer;
        return recognizer;
    });
}

}  // namespace quillora::platform
