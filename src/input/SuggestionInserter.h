#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FocusedInputContext.h"
#include "core/SuggestionInserting.h"
#include "core/SuggestionInsertionPlan.h"
#include "foundation/MainExecutor.h"
#include "input/InputSuppressionController.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "platform/Accessibility.h"
#include "platform/InputEvent.h"
#include "platform/ModifierFlags.h"
#include "platform/Pasteboard.h"
#include "platform/SyntheticEvents.h"

namespace quillora {

// Writes accepted text into the focused field of another application, trying in order: a
// direct accessibility edit of the field's text in place, at its caret (when the plan prefers
// it, the focused element is the field and the text before its caret is as the accept found
// it; never a rewrite of its whole value); a paste while a
// composing input method is selected, which would swallow typed text into its composition;
// then the plan's fallback, key events that carry the text or a paste whose previous
// pasteboard contents come back once the paste is done, unless someone wrote meanwhile
// (Pasteboard::lendForPaste).
//
// Every key event it posts carries the synthetic-event tag, and the shared suppression
// controller is armed with the key-downs to come just before they are posted, so neither key
// tap takes the program's typing for the user's. Text that replaces characters before the
// caret goes only into the field it was made for: when the focused element is another one,
// nothing is sent.
//
// Main thread only. Made by create(). The accessibility service, the synthetic events and the
// pasteboard must outlive it.
class SuggestionInserter final : public SuggestionInserting, public std::enable_shared_from_this<SuggestionInserter> {
public:
    static std::shared_ptr<SuggestionInserter> create(platform::Accessibility& accessibility,
                                                      platform::SyntheticEvents& syntheticEvents,
                                                      platform::Pasteboard& pasteboard,
                                                      std::shared_ptr<InputSuppressionController> suppressionController,
                                                      std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor);
    ~SuggestionInserter() override;
    SuggestionInserter(const SuggestionInserter&) = delete;
    SuggestionInserter& operator=(const SuggestionInserter&) = delete;

    // Shared with the input monitor.
    const std::shared_ptr<InputSuppressionController> suppressionController;
    // Whether a composing input method is selected; none: never taken as composing.
    const std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor;

    // True when the text went in by one of the ways; lastErrorMessage is then none, and
    // otherwise tells the last failure. The context is the field as the accept was decided on:
    // its process and element, and in its preceding text the text before the caret where the
    // text goes.
    bool insert(const SuggestionInsertionPlan& plan, const FocusedInputContext& context) override;

    // The text in chunks of `size` user-perceived characters, the last one shorter; the whole
    // text as one chunk when `size` is none, below 1 or not below the text's length; no chunk
    // for the empty text.
    static std::vector<std::string> chunks(std::string_view text, std::optional<int64_t> size);

private:
    // A key-down and its key-up.
    struct KeyPress {
        platform::InputEvent down;
        platform::InputEvent up;
    };

    SuggestionInserter(platform::Accessibility& accessibility, platform::SyntheticEvents& syntheticEvents,
                       platform::Pasteboard& pasteboard,
                       std::shared_ptr<InputSuppressionController> suppressionController,
                       std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor);

    // Whether the element is the field of the context: its process and its own identity.
    bool isContextField(const platform::AccessibilityElement& element, const FocusedInputContext& context);
    // Whether the focused element is the context's field and the characters the plan replaces
    // are the ones it holds before its caret: a suggestion made for a reading of the field that
    // the field has since left, or for another field, would delete the user's own text. The field
    // itself that does not show its text is taken at its word. Sets the failure when not.
    bool fieldHoldsReplacedText(const SuggestionInsertionPlan& plan, const FocusedInputContext& context);
    // The direct edit: done, declined (nothing changed, the other ways may follow) or failed
    // (the field changed half way, nothing may follow).
    enum class DirectEdit { done, declined, failed };
    DirectEdit applyDirectEdit(const SuggestionInsertionPlan& plan, const FocusedInputContext& context);
    bool insertWhileComposing(const SuggestionInsertionPlan& plan);
    bool insertByPasteFallback(const SuggestionInsertionPlan& plan, bool matchStyle);
    // Pastes the text after posting `leadingBackspaces`, all armed together. On failure the
    // pasteboard is put back at once and nothing has been posted.
    bool paste(std::string_view text, bool matchStyle, bool trailingBackspace, std::vector<KeyPress> leadingBackspaces);
    // Types the text chunk by chunk; a chunk that cannot be made stops it, with the chunks
    // before it posted.
    bool typeText(std::string_view text, std::optional<int64_t> chunkSize);
    // Deletes `count` characters and types the text, or posts nothing when any of its events
    // cannot be made.
    bool deleteAndTypeText(std::string_view text, int64_t count, std::optional<int64_t> chunkSize);

    // The leading characters the replaced text and its replacement share, which need neither
    // deleting nor typing again.
    static std::size_t keptLeadingCharacters(std::string_view replaced, std::string_view replacement);

    std::optional<KeyPress> makeKeyPress(uint16_t keyCode, ModifierFlags flags);
    std::optional<KeyPress> makeTextPress(std::string_view chunk);
    void post(KeyPress press);
    // Posts the presses as one piece, after the last look for keys typed past the accept key.
    bool postTyped(std::vector<KeyPress> presses);
    bool fail(std::string message);

    platform::Accessibility& accessibility_;
    platform::SyntheticEvents& syntheticEvents_;
    platform::Pasteboard& pasteboard_;
};

}  // namespace quillora
