#include "input/SuggestionAcceptanceController.h"

#include <array>
#include <string>
#include <utility>

#include "core/ShortcutType.h"
#include "foundation/MainExecutor.h"
#include "foundation/Utf8.h"
#include "input/KeyChords.h"
#include "input/KeyDownDeliveryScope.h"
#include "input/KeyTapCallback.h"
#include "input/SyntheticEventTag.h"

namespace quillora {

namespace {

using platform::InputEventType;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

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
    std::unique_ptr<platform::EventTap> tap = createKeyTap(eventTaps_, platform::eventMask::keyDown, weak_from_this());
    if (!tap) {
        return;
    }
    tap->attachToMainLoop();
    tap->setEnabled(true);
    eventTap_ = std::move(tap);
    isRunning_ = true;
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
        if (matches && coordinator && coordinator->canAcceptSuggestion()) {
            coordinator->handleAcceptKey(shortcut);
            return std::nullopt;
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
