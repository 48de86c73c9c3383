#pragma once

#include <array>
#include <string_view>

namespace quillora {

// A symbol tile with a title and a line of explanation.
struct FeatureRowContent {
    std::string_view systemImage;
    std::string_view title;
    std::string_view subtitle;
};

// The first page: what the application does, three of its features and the button that starts
// the setup. It has no state; its one action moves the wizard on.
struct WelcomeStepPage {
    static constexpr std::string_view headline = "Autocomplete that feels native to your desktop.";
    // The headline never takes more lines than this; the rest ends in an ellipsis.
    static constexpr int headlineMaximumLines = 2;
    static constexpr std::string_view paragraph =
        "Quillora watches the field you are already typing in, predicts a short continuation, and lets you "
        "accept only when it is useful.";
    static constexpr std::array<FeatureRowContent, 3> featureRows{{
        {"keyboard", "Universal Autocomplete",
         "Type naturally in your mail client, browser, editor, chat app, or any text field. Suggestions appear "
         "inline."},
        {"sparkles", "Caret-Inline UI",
         "Elegant ghost text shows each prediction right after the caret. Press Tab to accept."},
        {"lock.shield", "Local-First & Private",
         "By default, local engines generate suggestions on this computer. Optional cloud modes only run when you "
         "enable them and save your own provider key."},
    }};
    static constexpr std::string_view buttonTitle = "Set Up Quillora";
    static constexpr std::string_view buttonSymbol = "arrow.forward";
};

}  // namespace quillora
