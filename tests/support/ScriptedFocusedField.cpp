#include "support/ScriptedFocusedField.h"

#include <algorithm>
#include <utility>

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora::testing {

FocusSnapshot focusSnapshotOf(const FocusedInputSnapshot& input)
{
    return FocusSnapshot{
        .applicationName = input.applicationName,
        .bundleIdentifier = input.bundleIdentifier,
        .capability = FocusCapability::supported(),
        .context = input,
    };
}

ScriptedFocusedField::ScriptedFocusedField(std::string precedingText, std::string trailingText)
    : snapshot(focusSnapshotOf(fieldSnapshot(std::move(precedingText), std::move(trailingText))))
{
}

void ScriptedFocusedField::setText(std::string precedingText, std::string trailingText)
{
    FocusedInputSnapshot& field = input();
    field.selection = {static_cast<int64_t>(foundation::text::utf16Length(precedingText)), 0};
    field.precedingText = std::move(precedingText);
    field.trailingText = std::move(trailingText);
}

void ScriptedFocusedField::write(const std::string& text, int64_t replacementCharacters, int64_t caretLocation)
{
    const std::string whole = input().precedingText + input().trailingText;
    const size_t length = foundation::text::utf16Length(whole);
    const size_t location = std::min(static_cast<size_t>(std::max<int64_t>(caretLocation, 0)), length);
    const size_t offset = foundation::text::byteOffsetFromUtf16(whole, location).value_or(whole.size());
    const std::string before = foundation::text::dropLast(
        std::string_view(whole).substr(0, offset), static_cast<size_t>(std::max<int64_t>(replacementCharacters, 0)));
    setText(before + text, whole.substr(offset));
}

void ScriptedFocusedField::type(const std::string& text) { write(text, 0, input().selection.location); }

FakeFocusProvider::FakeFocusProvider(std::shared_ptr<ScriptedFocusedField> field, std::shared_ptr<CallJournal> journal)
    : field(std::move(field)), journal_(std::move(journal)), published_(this->field->snapshot)
{
}

void FakeFocusProvider::publish(const FocusSnapshot& snapshot) { published_.set(snapshot); }

void FakeFocusProvider::refreshSnapshot()
{
    ++refreshCount;
    if (journal_) {
        journal_->record("focus.refreshSnapshot");
    }
    if (onRefresh) {
        onRefresh();
    }
    if (field->snapshot != published_.value()) {
        publish(field->snapshot);
    }
}

std::shared_ptr<FocusTrackingModel> makeFocusTrackingModel(std::shared_ptr<ScriptedFocusedField> field,
                                                           FocusTracker::KeystrokeRecorder keystrokeRecorder)
{
    auto model = FocusTrackingModel::create([field] { return field->snapshot; }, std::move(keystrokeRecorder));
    model->refreshSnapshot();
    return model;
}

}  // namespace quillora::testing
