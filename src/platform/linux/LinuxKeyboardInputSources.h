#pragma once

#include "foundation/CallbackList.h"
#include "foundation/MainExecutor.h"
#include "foundation/Subscription.h"
#include "platform/KeyboardInputSources.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::platform {

class X11ActiveWindowWatch;
class X11Display;

// The selected keyboard input source of an X11 session. An input-method framework that answers
// wins over the keyboard layout:
// - IBus's global engine, "ibus:<language word>:<engine>", on IBus's own bus (IBUS_ADDRESS, else
//   the address file under $XDG_CONFIG_HOME/ibus/bus/); its GlobalEngineChanged signal posts a
//   notice;
// - Fcitx 5's current input method, "fcitx5:<language word>:<input method>", on the session bus;
//   Fcitx tells of no change, so it is read again at every change of the active window and
//   every 2 s, and a different answer posts a notice;
// - the XKB layout of the keyboard's current group, "xkb:<layout>" (the layouts are those of the
//   root window's _XKB_RULES_NAMES); a change of the group or a new keyboard (setxkbmap) posts a
//   notice.
// The language word is "japanese", "chinese", "korean" or "vietnamese" for those languages and
// the language code otherwise, so that the identifier names what the input method composes.
// Every D-Bus call waits at most 250 ms. Notices go out on the main executor.
//
// Main thread only, except observeSelectionChanges. The display and the executor must outlive
// it.
class LinuxKeyboardInputSources final : public KeyboardInputSources {
public:
    LinuxKeyboardInputSources(X11Display& display, foundation::MainExecutor& executor);
    ~LinuxKeyboardInputSources() override;

    std::optional<KeyboardInputSource> currentKeyboardInputSource() override;
    foundation::Subscription observeSelectionChanges(std::function<void()> callback) override;

    // How long a D-Bus call may take, and how often Fcitx 5 is asked again.
    static constexpr int dbusTimeoutMilliseconds = 250;
    static constexpr double fcitxPollSeconds = 2.0;

    // The word an identifier carries for a language code ("ja" "japanese", "zh_CN" "chinese").
    static std::string languageWord(const std::string& code);

private:
    struct IBus;
    struct Fcitx;

    std::optional<std::string> xkbSource();
    void notify();
    void checkFcitx();
    void scheduleFcitxPoll();

    std::unique_ptr<IBus> ibus_;
    std::unique_ptr<Fcitx> fcitx_;
    std::unique_ptr<X11ActiveWindowWatch> activation_;
    std::optional<unsigned long> lastActiveWindow_;
    std::optional<std::string> lastFcitxSource_;
    foundation::TimerHandle fcitxPoll_;
    X11Display& display_;
    foundation::MainExecutor& executor_;
    foundation::CallbackList observers_;
    foundation::Subscription events_;
    int xkbEventBase_ = -1;
    // The keyboard's current group as the last state notice gave it.
    std::optional<int> group_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora::platform
