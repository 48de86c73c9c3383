#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/FocusSnapshot.h"
#include "core/FocusedInputSnapshot.h"
#include "core/SuggestionFocusProviding.h"
#include "focus/FocusTrackingModel.h"
#include "foundation/Published.h"
#include "support/CallJournal.h"

namespace quillora::testing {

// The focused field as the host application shows it right now. The focus fakes read it when
// they refresh; the fake inserter writes into it as a host application would.
class ScriptedFocusedField {
public:
    // A supported field of "Notes" (com.apple.Notes) holding the two texts, the caret after
    // the first (see fieldSnapshot).
    explicit ScriptedFocusedField(std::string precedingText = {}, std::string trailingText = {});

    // What a capture of the focused field reads now.
    FocusSnapshot snapshot;

    // The field's text around the caret; the caret goes after `precedingText`.
    void setText(std::string precedingText, std::string trailingText = {});
    // Writes `text` at the UTF-16 caret location (clamped to the text), replacing the
    // `replacementCharacters` characters before it, and puts the caret after it.
    void write(const std::string& text, int64_t replacementCharacters, int64_t caretLocation);
    // Types `text` at the field's caret.
    void type(const std::string& text);

    FocusedInputSnapshot& input() { return *snapshot.context; }
};

// A focus snapshot with `input` as its supported field.
FocusSnapshot focusSnapshotOf(const FocusedInputSnapshot& input);

// The focus provider: a published snapshot that the test sets directly, and a refresh that
// re-reads the scripted field and republishes it when it differs.
class FakeFocusProvider final : public SuggestionFocusProviding {
public:
    explicit FakeFocusProvider(std::shared_ptr<ScriptedFocusedField> field, std::shared_ptr<CallJournal> journal = {});

    const std::shared_ptr<ScriptedFocusedField> field;
    int refreshCount = 0;
    // Runs at the start of every refresh, before the field is read (a slow read, a field that
    // changes just then).
    std::function<void()> onRefresh;

    // Publishes the snapshot as focus tracking would (every call delivers).
    void publish(const FocusSnapshot& snapshot);
    // Publishes what the scripted field holds now.
    void publishLiveField() { publish(field->snapshot); }

    FocusSnapshot snapshot() const override { return published_.value(); }
    foundation::Publisher<FocusSnapshot> snapshotPublisher() const override { return published_.publisher(); }
    void refreshSnapshot() override;

private:
    std::shared_ptr<CallJournal> journal_;
    foundation::Published<FocusSnapshot> published_;
};

// The focus tracking model over the scripted field, already showing it; keys go to
// `keystrokeRecorder`.
std::shared_ptr<FocusTrackingModel> makeFocusTrackingModel(std::shared_ptr<ScriptedFocusedField> field,
                                                           FocusTracker::KeystrokeRecorder keystrokeRecorder = {});

}  // namespace quillora::testing
