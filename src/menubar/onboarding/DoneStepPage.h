#pragma once

#include <string>
#include <string_view>

namespace quillora {

// The last page: setup is finished, how suggestions behave with the key that accepts them, and
// the button that ends onboarding. No Back and no Continue.
struct DoneStepPage {
    static constexpr std::string_view title = "Quillora is ready.";
    static constexpr std::string_view buttonTitle = "Start Using Quillora";
    static constexpr std::string_view buttonSymbol = "checkmark";

    // The usage sentence naming the label of the shortcut that accepts the next word.
    static std::string usageSentence(std::string_view acceptanceKeyLabel)
    {
        std::string sentence =
            "Start typing in a mail client, a browser, an office suite, a chat app, or any supported text field. "
            "The suggestion appears at the caret; press ";
        sentence += acceptanceKeyLabel;
        sentence += " only when you want it.";
        return sentence;
    }
};

}  // namespace quillora
