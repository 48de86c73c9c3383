#pragma once

// The prompt that the local language model continues: named sections (fixed completion
// instructions, request policies, optional context, the length instruction and, last, the
// text before the caret), each with a priority, a token maximum and a truncation mode,
// fitted into a token budget and rendered as one text. Keeps nothing between builds; any
// thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prompting/QuilloraPromptInputs.h"
#include "prompting/QuilloraPromptSection.h"
#include "prompting/QuilloraPromptTokenCounting.h"

namespace quillora {

class QuilloraPromptBuilder {
public:
    struct Result {
        std::string prompt;
        // The final sections, in render order.
        std::vector<QuilloraPromptSection> sections;
        // The token count of the prompt; above the budget when even the fitting could not
        // bring it down without cutting the caret texts.
        int64_t tokenCount = 0;

        bool operator==(const Result&) const = default;
    };

    // Counts are made with tokenCounter, which must not be null.
    explicit QuilloraPromptBuilder(
        int64_t maxPromptTokens,
        std::shared_ptr<const QuilloraPromptTokenCounting> tokenCounter = defaultTokenCounter());

    int64_t maxPromptTokens() const { return maxPromptTokens_; }

    // Creates the sections, fits them into min(inputs' maximum, the builder's maximum)
    // tokens and renders them. A budget of 0 or less gives the empty prompt.
    Result build(const QuilloraPromptInputs& inputs) const;

    // --- The steps of a build ------------------------------------------------------------

    // The sections of the inputs in creation order; their maxima depend on the inputs'
    // maxPromptTokens as given. Where English is expected, the request policies ask for the
    // spelling of the English variant of the user's current locale.
    std::vector<QuilloraPromptSection> promptSections(const QuilloraPromptInputs& inputs) const;

    // The text that stands for the section as a block of its own: none for the screen,
    // clipboard and after-caret sections (labelled lines) and for an empty content; the
    // before-caret section only when includesBeforeCursor, then even when empty.
    static std::optional<std::string> sectionBody(const QuilloraPromptSection& section, bool includesBeforeCursor);
    // The prompt text of the sections, in the order given.
    static std::string renderPrompt(const std::vector<QuilloraPromptSection>& sections);
    // The place of a section name in the render order; an unknown name comes after all.
    static size_t renderOrderIndex(std::string_view name);

    // Gives each section at most its maximum, lowest priority first (the caret sections
    // last), and returns them in render order.
    std::vector<QuilloraPromptSection> allocateSections(std::vector<QuilloraPromptSection> sections,
                                                        int64_t budget) const;
    // Cuts sections, least important first and the text before the caret last, until the
    // rendering fits; with protectsCaretSections the caret texts are left alone. Returns the
    // last rendering made, or `prompt` when nothing was cut.
    std::string enforceBudget(const std::string& prompt, std::vector<QuilloraPromptSection>& sections, int64_t budget,
                              bool protectsCaretSections) const;
    // Trims the other sections until room is left for the caret texts, then refills the
    // caret texts from the inputs: two thirds of what is left before the caret, the rest after.
    void reserveCaretBudget(std::vector<QuilloraPromptSection>& sections, const QuilloraPromptInputs& inputs,
                            int64_t budget) const;
    // Cuts about a fifth (at least 8 tokens) off the start-kept end of the largest trimmable
    // section; false when nothing changed.
    bool trimLargestSection(std::vector<QuilloraPromptSection>& sections) const;

private:
    static std::shared_ptr<const QuilloraPromptTokenCounting> defaultTokenCounter();
    int64_t count(std::string_view text) const { return tokenCounter_->tokenCount(text); }
    int64_t renderedCount(const std::vector<QuilloraPromptSection>& sections) const;
    std::vector<std::string> requestPolicyLines(const QuilloraPromptInputs& inputs) const;

    std::shared_ptr<const QuilloraPromptTokenCounting> tokenCounter_;
    int64_t maxPromptTokens_;
};

}  // namespace quillora
