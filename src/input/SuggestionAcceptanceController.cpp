#include "input/SuggestionAcceptanceController.h"

#include <array>
#include <string>
#include <utility>

#include "core/ShortcutType.h"
#include "foundation/DebugLog.h"
#include "foundation/MainExecutor.h"
#include "foundation/Utf8.h"
#include "input/KeyChords.h"
#include "input/KeyDownDeliveryScope.h"
#include "input/KeyTapCallback.h"
#include "input/SyntheticEventTag.h"

namespace quillora {

namespace {

using platform::InputEventType;

// The debug line of an accept key that the coordinator did not keep for itself.
void reportAcceptKey(ShortcutType shortcut, std::string_view outcome)
{
    if (foundation::isDebugLogEnabled()) {
        foundation::writeDebugLine("[Suggestion accept] " + std::string(toRawValue(shortcut)) +
                                   " key: " + std::string(outcome));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The presses of the three kinds of mouse buttons.
constexpr platform::EventMask pointerPresses = platform::eventMask::leftAndRightMouseDown |
                                               platform::eventMaskBit(InputEventType::otherMouseDown);

// Whether the text's first scalar is one a key types: not a control character, Delete, or
// one of the characters U+F700 to U+F8FF that function and navigation keys carry.
bool isPrintable(const std::string& text)
{
    const std::optional<char32_t> first = foundation::text::firstScalar(text);
    return first && *first >= 0x20 && *first != 0x7F && !(*first >= 0xF700 && *first <= 0xF8FF);
}

}  // namespace

std::shared_ptr<SuggestionAcceptanceController> SuggestionAcceptanceController::create(platform::EventTaps& eventTaps)
{
    return std::shared_ptr<SuggestionAcceptanceController>(new SuggestionAcceptanceController(eventTaps));
}

SuggestionAcceptanceController::~SuggestionAcceptanceController() { stop(); }

void SuggestionAcceptanceController::start()
{
    foundation::assertMainThread();
    if (isRunning_) {
        return;
    }
    std::unique_ptr<platform::EventTap> tap =
        createKeyTap(eventTaps_, platform::eventMask::keyDown | pointerPresses, weak_from_this());
    if (!tap) {
        return;
    }
    tap->attachToMainLoop();
    tap->setEnabled(true);
    eventTap_ = std::move(tap);
    isRunning_ = true;
    // Desktops that decide a held accept key's press before this tap sees it ask ahead.
    eventTaps_.setHeldChordReadiness([weak = weak_from_this()](platform::KeyChord chord) {
        const std::shared_ptr<SuggestionAcceptanceController> self = weak.lock();
        return self && self->wouldSwallow(chord);
    });
}

bool SuggestionAcceptanceController::wouldSwallow(platform::KeyChord chord) const
{
    if (!isRunning_ || isScreenshotChord(chord.keyCode, chord.modifiers)) {
        return false;
    }
    const bool isShortcut =
        matchesShortcut(chord.keyCode, chord.modifiers, fullAcceptanceKeyCode, fullAcceptanceModifiers) ||
        matchesShortcut(chord.keyCode, chord.modifiers, phraseAcceptanceKeyCode, phraseAcceptanceModifiers) ||
        matchesShortcut(chord.keyCode, chord.modifiers, wordAcceptanceKeyCode, wordAcceptanceModifiers);
    const std::shared_ptr<AcceptanceTapCoordinating> coordinator = suggestionCoordinator.lock();
    return isShortcut && coordinator && coordinator->keepsAcceptKey();
}

void SuggestionAcceptanceController::stop()
{
    foundation::assertMainThread();
    if (!isRunning_) {
        return;
    }
    eventTap_->setEnabled(false);
    eventTap_->detachFromMainLoop();
    eventTap_.reset();
    isRunning_ = false;
    eventTaps_.setHeldChordReadiness(nullptr);
}

std::optional<platform::InputEvent> SuggestionAcceptanceController::handle(InputEventType type,
                                                                           const platform::InputEvent& event)
{
    foundation::assertMainThread();
    if (isTapDisabledNotice(type)) {
        if (eventTap_) {
            eventTap_->setEnabled(true);
        }
        return event;
    }
    if ((platform::eventMaskBit(type) & pointerPresses) != 0) {
        // A click may move the focus, or the caret: an accept key after it is not for the ghost
        // text before it.
        if (const std::shared_ptr<AcceptanceTapCoordinating> coordinator = suggestionCoordinator.lock()) {
            coordinator->handlePointerPress();
        }
        return event;
    }
    if (type != InputEventType::keyDown || event.sourceUserData == syntheticEventTag) {
        return event;
    }
    const KeyDownDeliveryScope delivery(event.serial);
    const uint16_t code = event.keyCode;
    const ModifierFlags flags = event.flags;
    const std::shared_ptr<AcceptanceTapCoordinating> coordinator = suggestionCoordinator.lock();

    if (isScreenshotChord(code, flags)) {
        if (coordinator) {
            coordinator->holdForScreenshotShortcut();
        }
        return event;
    }

    const std::array<std::pair<ShortcutType, bool>, 3> shortcuts{{
        {ShortcutType::full, matchesShortcut(code, flags, fullAcceptanceKeyCode, fullAcceptanceModifiers)},
        {ShortcutType::phrase, matchesShortcut(code, flags, phraseAcceptanceKeyCode, phraseAcceptanceModifiers)},
        {ShortcutType::word, matchesShortcut(code, flags, wordAcceptanceKeyCode, wordAcceptanceModifiers)},
    }};
    for (const auto& [shortcut, matches] : shortcuts) {
        if (matches && event.overtaken) {
            // Accepting now would write the suggestion after the keys typed since.
            reportAcceptKey(shortcut, "swallowed: overtaken: keys typed or buttons pressed after it reached the field "
                                      "first");
            return std::nullopt;
        }
    }
    for (const auto& [shortcut, matches] : shortcuts) {
        // A key the application has already cannot be taken back from it. One the coordinator
        // keeps without accepting it yet (ghost text it cannot use as it stands) is its too,
        // whichever tap sees it first.
        if (matches && !event.reachedApplication && coordinator && coordinator->keepsAcceptKey()) {
            if (!coordinator->handleAcceptKey(shortcut)) {
                reportAcceptKey(shortcut,
                                "swallowed: nothing to accept after all; the key was held for the suggestion.");
            }
            return std::nullopt;
        }
    }
    for (const auto& [shortcut, matches] : shortcuts) {
        if (matches) {
            reportAcceptKey(shortcut, "passed");
            break;
        }
    }

    if (!coordinator) {
        return event;
    }
    coordinator->handlePassThroughKey(editAction(code, flags, event));
    return event;
}

KeystrokeEditAction SuggestionAcceptanceController::editAction(uint16_t code, ModifierFlags flags,
                                                               const platform::InputEvent& event)
{
    if ((flags & (modifierFlag::control | modifierFlag::command)) == 0) {
        std::u16string units = event.unicodeString(maximumInsertedLength);
        // A cut through a surrogate pair would report a replacement character that the key
        // never types.
        if (units.size() < event.characters.size() && !units.empty() && isHighSurrogate(units.back())) {
            units.pop_back();
        }
        std::string text = foundation::text::fromUtf16(units);
        if (isPrintable(text)) {
            return KeystrokeEditAction::insert(std::move(text));
        }
    }
    if ((flags & (modifierFlag::control | modifierFlag::option | modifierFlag::command)) != 0) {
        return KeystrokeEditAction::other();
    }
    if (code == keyCode::deleteBackward) {
        return KeystrokeEditAction::deleteBackward();
    }
    if (code == keyCode::deleteForward) {
        return KeystrokeEditAction::deleteForward();
    }
    return KeystrokeEditAction::other();
}

}  // namespace quillora
