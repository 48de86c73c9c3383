#include "input/InputMonitor.h"

#include <stdexcept>
#include <utility>

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"
#include "foundation/WallTime.h"
#include "input/KeyChords.h"
#include "input/KeyDownDeliveryScope.h"
#include "input/KeyTapCallback.h"
#include "input/SyntheticEventTag.h"

namespace quillora {

namespace {

using Kind = CapturedInputEvent::Kind;
using platform::InputEventType;

}  // namespace

std::shared_ptr<InputMonitor> InputMonitor::create(platform::EventTaps& eventTaps,
                                                   PermissionProvider permissionProvider,
                                                   std::shared_ptr<InputSuppressionController> suppressionController)
{
    if (!permissionProvider) {
        throw std::invalid_argument("InputMonitor needs a permission provider.");
    }
    if (!suppressionController) {
        throw std::invalid_argument("InputMonitor needs an input suppression controller.");
    }
    return std::shared_ptr<InputMonitor>(
        new InputMonitor(eventTaps, std::move(permissionProvider), std::move(suppressionController)));
}

InputMonitor::InputMonitor(platform::EventTaps& eventTaps, PermissionProvider permissionProvider,
                           std::shared_ptr<InputSuppressionController> suppressionController)
    : permissionProvider(std::move(permissionProvider)), suppressionController(std::move(suppressionController)),
      eventTaps_(eventTaps)
{
}

InputMonitor::~InputMonitor() { stop(); }

void InputMonitor::start()
{
    foundation::assertMainThread();
    if (!permissionProvider()) {
        stop();
        return;
    }
    if (eventTap_) {
        return;
    }
    eventTap_ = createKeyTap(eventTaps_, platform::eventMask::keyDownAndUp, weak_from_this());
    if (!eventTap_) {
        return;
    }
    eventTap_->attachToMainLoop();
    eventTap_->setEnabled(true);
}

void InputMonitor::stop()
{
    foundation::assertMainThread();
    if (!eventTap_) {
        return;
    }
    eventTap_->detachFromMainLoop();
    eventTap_.reset();
}

std::optional<platform::InputEvent> InputMonitor::handle(InputEventType type, const platform::InputEvent& event)
{
    foundation::assertMainThread();
    if (isTapDisabledNotice(type)) {
        // The system stops a tap whose handler was too slow; without this the coordinator
        // would never see another key.
        if (eventTap_) {
            eventTap_->setEnabled(true);
        }
        return event;
    }
    if (type != InputEventType::keyDown) {
        return event;
    }
    const KeyDownDeliveryScope delivery(event.serial);
    if (isSuppressedSyntheticInput(event)) {
        if (const auto report = onSuppressedSyntheticInput) {
            report();
        }
        return event;
    }
    const auto shouldProcess = shouldProcessEvent;
    if (!shouldProcess || !shouldProcess()) {
        return event;
    }
    // Copied: the coordinator may replace its callbacks while one runs.
    const auto consume = onEvent;
    if (consume && consume(classify(event))) {
        return std::nullopt;
    }
    return event;
}

CapturedInputEvent InputMonitor::classify(const platform::InputEvent& event) const
{
    CapturedInputEvent captured{
        .kind = Kind::other,
        .keyCode = event.keyCode,
        .characters = foundation::text::fromUtf16(event.characters),
        .flags = event.flags,
        .pressedAt = event.pressedAt,
    };
    const uint16_t code = event.keyCode;
    const ModifierFlags flags = event.flags;
    // An accept key that the application has already is the application's key, not an accept;
    // one that later keys overtook accepts nothing.
    const bool accepts = !event.reachedApplication && !event.overtaken;
    if (isScreenshotChord(code, flags)) {
        captured.kind = Kind::other;
    } else if (accepts && matchesShortcut(code, flags, fullAcceptanceKeyCode, fullAcceptanceModifiers)) {
        captured.kind = Kind::fullAcceptance;
    } else if (accepts && matchesShortcut(code, flags, phraseAcceptanceKeyCode, phraseAcceptanceModifiers)) {
        captured.kind = Kind::phraseAcceptance;
    } else if (accepts && matchesShortcut(code, flags, wordAcceptanceKeyCode, wordAcceptanceModifiers)) {
        captured.kind = Kind::acceptance;
    } else if (code == keyCode::leftArrow || code == keyCode::rightArrow || code == keyCode::downArrow ||
               code == keyCode::upArrow) {
        captured.kind = Kind::navigation;
    } else if (code == keyCode::escape) {
        captured.kind = Kind::dismissal;
    } else if (code == keyCode::returnKey || code == keyCode::deleteBackward || code == keyCode::keypadEnter ||
               code == keyCode::deleteForward) {
        captured.kind = Kind::textMutation;
    } else if ((flags & modifierFlag::command) != 0) {
        const bool edits = code == keyCode::a || code == keyCode::z || code == keyCode::x || code == keyCode::v;
        captured.kind = edits ? Kind::shortcutMutation : Kind::dismissal;
    } else if (!foundation::text::trim(captured.characters, foundation::text::isControlOrFormat).empty()) {
        captured.kind = Kind::textMutation;
    }
    return captured;
}

bool InputMonitor::isSuppressedSyntheticInput(const platform::InputEvent& event)
{
    InputSuppressionController& suppression = *suppressionController;
    bool expected = false;
    if (suppression.remainingKeyDownSuppressions >= 1) {
        if (foundation::WallTime::now() <= suppression.suppressionExpiry) {
            --suppression.remainingKeyDownSuppressions;
            expected = true;
        } else {
            suppression.remainingKeyDownSuppressions = 0;
        }
    }
    // A tagged key-down takes its share of the count too: the inserter armed the count with
    // every key-down it posts, and a count left standing would take the user's next real
    // keys for the program's own.
    return event.sourceUserData == syntheticEventTag || expected;
}

}  // namespace quillora
