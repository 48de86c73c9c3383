#include "input/SuggestionInserter.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "focus/AccessibilityElementAccess.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "input/SyntheticEventTag.h"
#include "platform/KeyCodes.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr ModifierFlags pasteFlags = modifierFlag::command;
constexpr ModifierFlags pasteAndMatchStyleFlags = modifierFlag::command | modifierFlag::option | modifierFlag::shift;

}  // namespace

std::shared_ptr<SuggestionInserter> SuggestionInserter::create(
    platform::Accessibility& accessibility, platform::SyntheticEvents& syntheticEvents,
    platform::Pasteboard& pasteboard, std::shared_ptr<InputSuppressionController> suppressionController,
    std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor)
{
    return std::shared_ptr<SuggestionInserter>(new SuggestionInserter(
        accessibility, syntheticEvents, pasteboard, std::move(suppressionController), std::move(imeMonitor)));
}

SuggestionInserter::SuggestionInserter(platform::Accessibility& accessibility,
                                       platform::SyntheticEvents& syntheticEvents, platform::Pasteboard& pasteboard,
                                       std::shared_ptr<InputSuppressionController> suppressionController,
                                       std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor)
    : suppressionController(std::move(suppressionController)), imeMonitor(std::move(imeMonitor)),
      accessibility_(accessibility), syntheticEvents_(syntheticEvents), pasteboard_(pasteboard)
{
}

SuggestionInserter::~SuggestionInserter() = default;

bool SuggestionInserter::insert(const SuggestionInsertionPlan& plan, const FocusedInputContext& context)
{
    foundation::assertMainThread();
    if (plan.replacementCharacterCount >= 1 && !fieldHoldsReplacedText(plan, context)) {
        return false;
    }
    // Checked last before anything goes out, after the field was read: the text would land
    // after keys the user typed past the accept key (or, for an accept carried out later, past
    // what the program knows of the field), in the middle of their typing.
    if (syntheticEvents_.keysTypedSinceHandledKey()) {
        return fail("Keys typed after the accept key reached the field first.");
    }
    if (plan.preferAccessibilityMutation) {
        switch (applyDirectEdit(plan, context)) {
        case DirectEdit::done: lastErrorMessage.reset(); return true;
        case DirectEdit::failed: return false;
        case DirectEdit::declined: break;
        }
        // The edit read the field, which on a busy desktop takes long enough for the user's
        // next key to reach it meanwhile (often the very reason the edit was declined): the
        // keys below would land after it.
        if (syntheticEvents_.keysTypedSinceHandledKey()) {
            return fail("Keys typed after the accept key reached the field first.");
        }
    }
    if (imeMonitor && imeMonitor->isComposingIMEActive.value()) {
        return insertWhileComposing(plan);
    }
    if (const auto* paste = std::get_if<SuggestionInsertionPlan::Paste>(&plan.fallback)) {
        return insertByPasteFallback(plan, paste->matchStyle);
    }
    if (plan.replacementCharacterCount < 1) {
        return typeText(plan.text, plan.keyboardChunkSize);
    }
    // A replacement usually keeps the start of what it replaces ("cakedmove " becoming "caked
    // move "): those characters stay. Every key posted is one the application handles before
    // the user's next key, and on a busy desktop each takes milliseconds.
    const std::size_t kept = keptLeadingCharacters(
        text::suffix(context.precedingText, static_cast<std::size_t>(plan.replacementCharacterCount)), plan.text);
    return deleteAndTypeText(text::dropFirst(plan.text, kept),
                             plan.replacementCharacterCount - static_cast<int64_t>(kept), plan.keyboardChunkSize);
}

std::size_t SuggestionInserter::keptLeadingCharacters(std::string_view replaced, std::string_view replacement)
{
    const std::vector<std::string_view> old = text::characters(replaced);
    const std::vector<std::string_view> fresh = text::characters(replacement);
    std::size_t kept = 0;
    while (kept < old.size() && kept < fresh.size() && old[kept] == fresh[kept]) {
        ++kept;
    }
    // A replacement by the same text still goes out as planned, rather than as no key at all.
    return kept == old.size() && kept == fresh.size() ? 0 : kept;
}

std::vector<std::string> SuggestionInserter::chunks(std::string_view value, std::optional<int64_t> size)
{
    if (value.empty()) {
        return {};
    }
    const std::vector<std::string_view> characters = text::characters(value);
    if (!size || *size < 1 || static_cast<uint64_t>(*size) >= characters.size()) {
        return {std::string(value)};
    }
    std::vector<std::string> result;
    const auto step = static_cast<std::size_t>(*size);
    for (std::size_t first = 0; first < characters.size(); first += step) {
        std::string chunk;
        for (std::size_t index = first; index < std::min(first + step, characters.size()); ++index) {
            chunk += characters[index];
        }
        result.push_back(std::move(chunk));
    }
    return result;
}

bool SuggestionInserter::isContextField(const platform::AccessibilityElement& element,
                                        const FocusedInputContext& context)
{
    // A field's identifier ends with its process and the element's own identity, whatever the
    // application's name before them.
    const auto processIdentifier = accessibility_.processIdentifier(element);
    return processIdentifier && *processIdentifier == context.processIdentifier &&
           text::hasSuffix(context.elementIdentifier, "-" + axElementIdentifier(accessibility_, element));
}

bool SuggestionInserter::fieldHoldsReplacedText(const SuggestionInsertionPlan& plan, const FocusedInputContext& context)
{
    // The backspaces go to whatever has the focus: only the field the suggestion was made for
    // may get them.
    const std::optional<platform::AccessibilityElement> element = axSystemFocusedElement(accessibility_);
    if (!element || !isContextField(*element, context)) {
        return fail("The focused field is not the one whose text the suggestion replaces.");
    }
    const std::optional<std::string> value = axStringAttribute(accessibility_, "AXValue", *element);
    const std::optional<platform::AccessibilityRange> selection =
        axRangeAttribute(accessibility_, "AXSelectedTextRange", *element);
    if (!value || !selection) {
        // The field itself, which does not show its text: taken at its word.
        return true;
    }
    const std::size_t caret =
        text::byteOffsetFromUtf16(*value, static_cast<std::size_t>(std::max<int64_t>(selection->location, 0)))
            .value_or(value->size());
    const std::string replaced =
        text::suffix(context.precedingText, static_cast<std::size_t>(plan.replacementCharacterCount));
    if (!text::hasSuffix(std::string_view(*value).substr(0, caret), replaced)) {
        return fail("The field no longer holds the text that the suggestion replaces.");
    }
    return true;
}

// --- Direct edit --------------------------------------------------------------------------------

namespace {

// How much of the text before the caret must be as the accept handling knew it.
constexpr std::size_t kPlaceCheckCharacters = 64;

// The text with no-break spaces as plain spaces: fields that need them show them for the
// plain spaces of accepted text.
std::string withPlainSpaces(std::string_view value)
{
    std::string plain;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value.substr(index, 2) == "\u00A0") {
            plain += ' ';
            ++index;
        } else {
            plain += value[index];
        }
    }
    return plain;
}

}  // namespace

SuggestionInserter::DirectEdit SuggestionInserter::applyDirectEdit(const SuggestionInsertionPlan& plan,
                                                                   const FocusedInputContext& context)
{
    const std::optional<platform::AccessibilityElement> element = axSystemFocusedElement(accessibility_);
    if (!element) {
        return DirectEdit::declined;
    }
    if (const auto processIdentifier = accessibility_.processIdentifier(*element);
        processIdentifier && *processIdentifier != context.processIdentifier) {
        // The focus went to another application since the accept key: keys would follow it there.
        fail("The focus is in another application than the suggestion's field.");
        return DirectEdit::failed;
    }
    if (!isContextField(*element, context)) {
        return DirectEdit::declined;
    }
    const std::vector<std::string> names = axAttributeNames(accessibility_, *element);
    const auto hasName = [&names](std::string_view name) { return std::ranges::find(names, name) != names.end(); };
    if (!hasName("AXValue") || !hasName("AXSelectedTextRange")) {
        return DirectEdit::declined;
    }
    const std::optional<std::string> value = axStringAttribute(accessibility_, "AXValue", *element);
    const std::optional<platform::AccessibilityRange> selection =
        axRangeAttribute(accessibility_, "AXSelectedTextRange", *element);
    if (!value || !selection || selection->length != 0) {
        return DirectEdit::declined;
    }

    // The text goes in at the field's caret, and only while the text before it is the text the
    // accept was decided for: a field that has not yet shown keys typed before the accept key
    // (or whose caret moved) gets the text by the plan's fallback, whose keys follow those in
    // order. Positions are UTF-16 units, as accessibility counts them.
    const auto length = static_cast<int64_t>(text::utf16Length(*value));
    const int64_t caret = std::clamp<int64_t>(selection->location, 0, length);
    const std::size_t caretByte = text::byteOffsetFromUtf16(*value, static_cast<std::size_t>(caret)).value_or(0);
    const std::string_view before = std::string_view(*value).substr(0, caretByte);
    if (!text::hasSuffix(withPlainSpaces(before),
                         withPlainSpaces(text::suffix(context.precedingText, kPlaceCheckCharacters)))) {
        return DirectEdit::declined;
    }
    // The characters to replace are user-perceived characters, as a backspace deletes them:
    // counted back in UTF-16 units they could split an emoji and corrupt the field's text.
    const std::vector<std::size_t> boundaries = text::characterBoundaries(before);
    const auto kept =
        static_cast<int64_t>(boundaries.size()) - 1 - std::max<int64_t>(plan.replacementCharacterCount, 0);
    const std::size_t startByte = boundaries[static_cast<std::size_t>(std::max<int64_t>(kept, 0))];
    const auto start = static_cast<int64_t>(text::utf16Length(before.substr(0, startByte)));

    if (!accessibility_.replaceText(*element, platform::AccessibilityRange{start, caret - start}, plan.text)) {
        // Refused as a whole, the text goes in by the fallback; half done (the replaced
        // characters gone, the text not in), nothing more may be sent after it.
        if (axStringAttribute(accessibility_, "AXValue", *element) != value) {
            fail("The field changed while the suggestion was written into it.");
            return DirectEdit::failed;
        }
        return DirectEdit::declined;
    }
    // Applications put the caret where they like after an edit: it goes after the text, unless
    // it is there already.
    const platform::AccessibilityRange after{start + static_cast<int64_t>(text::utf16Length(plan.text)), 0};
    if (axRangeAttribute(accessibility_, "AXSelectedTextRange", *element) != after) {
        // The text is in the field now: a refused caret move must not send the later ways after
        // it, which would insert the text a second time.
        (void)accessibility_.setAttributeValue(*element, "AXSelectedTextRange", after);
    }
    // No key event follows a direct edit.
    suppressionController->arm(0);
    return DirectEdit::done;
}

// --- Pastes -------------------------------------------------------------------------------------

bool SuggestionInserter::insertWhileComposing(const SuggestionInsertionPlan& plan)
{
    // Key events carrying text would go into the input method's composition, so the replaced
    // characters are deleted with backspaces and the text is pasted. Everything is made before
    // anything is posted, so a failure leaves the field as it was.
    std::vector<KeyPress> backspaces;
    for (int64_t index = 0; index < plan.replacementCharacterCount; ++index) {
        std::optional<KeyPress> backspace = makeKeyPress(keyCode::deleteBackward, 0);
        if (!backspace) {
            return fail("Unable to create backspace event.");
        }
        backspaces.push_back(std::move(*backspace));
    }
    return paste(plan.text, false, plan.sendsBackspaceAfterPaste, std::move(backspaces));
}

bool SuggestionInserter::insertByPasteFallback(const SuggestionInsertionPlan& plan, bool matchStyle)
{
    const int64_t count = plan.replacementCharacterCount;
    for (int64_t deleted = 0; deleted < count; ++deleted) {
        std::optional<KeyPress> backspace = makeKeyPress(keyCode::deleteBackward, 0);
        if (!backspace) {
            lastErrorMessage = "Unable to create backspace event.";
            return deleteAndTypeText(plan.text, count - deleted, plan.keyboardChunkSize);
        }
        suppressionController->arm(1);
        post(std::move(*backspace));
    }
    if (paste(plan.text, matchStyle, plan.sendsBackspaceAfterPaste, {})) {
        return true;
    }
    // Every character to replace is gone already.
    return typeText(plan.text, plan.keyboardChunkSize);
}

bool SuggestionInserter::paste(std::string_view value, bool matchStyle, bool trailingBackspace,
                               std::vector<KeyPress> leadingBackspaces)
{
    // The pasteboard puts the user's contents back once the paste is done.
    if (!pasteboard_.lendForPaste(value)) {
        return fail("Failed to write text to the clipboard.");
    }
    std::optional<KeyPress> pastePress = makeKeyPress(keyCode::v, matchStyle ? pasteAndMatchStyleFlags : pasteFlags);
    if (!pastePress) {
        pasteboard_.returnLoan();
        return fail("Unable to create paste event.");
    }
    // A trailing backspace that cannot be made is left out, and not counted: a count armed
    // for a key that never comes would take the user's next key for the program's.
    std::optional<KeyPress> backspace;
    if (trailingBackspace) {
        backspace = makeKeyPress(keyCode::deleteBackward, 0);
    }
    suppressionController->arm(static_cast<int64_t>(leadingBackspaces.size()) + 1 + (backspace ? 1 : 0));
    for (KeyPress& leading : leadingBackspaces) {
        post(std::move(leading));
    }
    post(std::move(*pastePress));
    if (backspace) {
        post(std::move(*backspace));
    }
    lastErrorMessage.reset();
    return true;
}

// --- Key events ---------------------------------------------------------------------------------

bool SuggestionInserter::typeText(std::string_view value, std::optional<int64_t> chunkSize)
{
    const std::vector<std::string> pieces = chunks(value, chunkSize);
    if (pieces.empty()) {
        return fail("Suggestion was empty.");
    }
    std::vector<KeyPress> presses;
    for (const std::string& piece : pieces) {
        std::optional<KeyPress> press = makeTextPress(piece);
        if (!press) {
            // The chunks before it still go in, and only they are counted as still to come.
            if (presses.empty()) {
                suppressionController->arm(0);
            } else {
                (void)postTyped(std::move(presses));
            }
            return fail("Unable to create a synthetic keyboard event.");
        }
        presses.push_back(std::move(*press));
    }
    return postTyped(std::move(presses));
}

bool SuggestionInserter::deleteAndTypeText(std::string_view value, int64_t count, std::optional<int64_t> chunkSize)
{
    std::vector<KeyPress> presses;
    for (int64_t index = 0; index < count; ++index) {
        std::optional<KeyPress> backspace = makeKeyPress(keyCode::deleteBackward, 0);
        if (!backspace) {
            return fail("Unable to create a synthetic backspace event.");
        }
        presses.push_back(std::move(*backspace));
    }
    for (const std::string& piece : chunks(value, chunkSize)) {
        std::optional<KeyPress> press = makeTextPress(piece);
        if (!press) {
            return fail("Unable to create a synthetic keyboard event.");
        }
        presses.push_back(std::move(*press));
    }
    return postTyped(std::move(presses));
}

bool SuggestionInserter::postTyped(std::vector<KeyPress> presses)
{
    std::vector<platform::InputEvent> events;
    for (KeyPress& press : presses) {
        press.down.sourceUserData = syntheticEventTag;
        press.up.sourceUserData = syntheticEventTag;
        events.push_back(std::move(press.down));
        events.push_back(std::move(press.up));
    }
    suppressionController->arm(static_cast<int64_t>(presses.size()));
    if (!syntheticEvents_.postUnlessKeysTyped(events)) {
        suppressionController->arm(0);
        return fail("Keys typed after the accept key reached the field first.");
    }
    lastErrorMessage.reset();
    return true;
}

std::optional<SuggestionInserter::KeyPress> SuggestionInserter::makeKeyPress(uint16_t code, ModifierFlags flags)
{
    std::optional<platform::InputEvent> down = syntheticEvents_.createKeyboardEvent(code, true);
    std::optional<platform::InputEvent> up = syntheticEvents_.createKeyboardEvent(code, false);
    if (!down || !up) {
        return std::nullopt;
    }
    down->flags = flags;
    up->flags = flags;
    return KeyPress{std::move(*down), std::move(*up)};
}

std::optional<SuggestionInserter::KeyPress> SuggestionInserter::makeTextPress(std::string_view chunk)
{
    std::optional<KeyPress> press = makeKeyPress(keyCode::a, 0);
    if (press) {
        press->down.characters = text::toUtf16(chunk);
        press->up.characters = press->down.characters;
    }
    return press;
}

void SuggestionInserter::post(KeyPress press)
{
    press.down.sourceUserData = syntheticEventTag;
    press.up.sourceUserData = syntheticEventTag;
    syntheticEvents_.post(press.down);
    syntheticEvents_.post(press.up);
}

bool SuggestionInserter::fail(std::string message)
{
    lastErrorMessage = std::move(message);
    return false;
}

}  // namespace quillora
