#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/SecureCredentialStore.h"
#include "foundation/CallbackList.h"
#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"

namespace quillora {

// Why a key read while the user types could not be had without asking them.
enum class KeyringProblem {
    locked,  // the keyring (or the one holding the key) is locked
    missing,  // there is no default keyring to keep a new key in
    unreachable,  // no keyring service answers
};

// Whether the keyring gives the keys the program reads while the user types in other
// applications (the sealing keys of the writing history and of personalization, a hosted
// provider's API key) without asking them, and the one action that asks them.
//
// Those reads never ask: an unlock or "new keyring" prompt would take the keyboard in the middle
// of a sentence, and the words would go into its password field. A read that found its key out
// of reach says so here; the menu and Settings show the problem, and the user's choice there,
// open(), puts the desktop's prompt up at a moment the user picked. Once it worked, the stores
// hear of it and write what waited in memory.
//
// report...() may be called on any thread; the rest on the main thread.
class KeyringAccess final : public std::enable_shared_from_this<KeyringAccess> {
public:
    // Runs `work` where it may block for as long as the user takes to answer; by default a
    // thread of its own.
    using BlockingRunner = std::function<void(std::function<void()> work)>;

    static std::shared_ptr<KeyringAccess> create(std::shared_ptr<const SecureCredentialStore> credentials,
                                                 BlockingRunner runBlocking = {});

    // None while every key asked for was had; published on the main thread.
    const foundation::Published<std::optional<KeyringProblem>>& problem() const { return problem_; }
    // While the user is being asked.
    const foundation::Published<bool>& isOpening() const { return isOpening_; }

    // A key could not be had without asking: the keyring's state is looked at (nothing is
    // asked) and the problem published on the main thread.
    void reportKeyUnavailable();
    // A key was had: a problem shown goes.
    void reportKeyAvailable();

    // The user chose to unlock (or create) the keyring: the desktop asks them, off the main
    // thread. True when keys can be had without asking afterwards; the callbacks of onOpened
    // run then, on the main thread. While one is open, another call only waits for it.
    foundation::Task<bool> open();
    // Called on the main thread each time open() worked.
    foundation::Subscription onOpened(std::function<void()> callback) { return opened_.add(std::move(callback)); }

private:
    KeyringAccess(std::shared_ptr<const SecureCredentialStore> credentials, BlockingRunner runBlocking);
    static foundation::Task<bool> run(std::weak_ptr<KeyringAccess> weak);
    // On the main thread.
    void publish(std::optional<KeyringProblem> problem);
    static KeyringProblem problemOf(platform::KeychainAvailability availability);

    std::shared_ptr<const SecureCredentialStore> credentials_;
    BlockingRunner runBlocking_;
    foundation::Published<std::optional<KeyringProblem>> problem_{std::nullopt};
    foundation::Published<bool> isOpening_{false};
    foundation::CallbackList opened_;
};

}  // namespace quillora
