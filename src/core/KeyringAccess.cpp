#include "core/KeyringAccess.h"

#include <thread>

#include "foundation/Continuation.h"
#include "foundation/MainExecutor.h"

namespace quillora {

using platform::KeychainAvailability;

std::shared_ptr<KeyringAccess> KeyringAccess::create(std::shared_ptr<const SecureCredentialStore> credentials,
                                                     BlockingRunner runBlocking)
{
    if (!runBlocking) {
        // Not the shared work queue: the user may take minutes to answer, and its few threads
        // carry the program's other work meanwhile.
        runBlocking = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    }
    return std::shared_ptr<KeyringAccess>(new KeyringAccess(std::move(credentials), std::move(runBlocking)));
}

KeyringAccess::KeyringAccess(std::shared_ptr<const SecureCredentialStore> credentials, BlockingRunner runBlocking)
    : credentials_(std::move(credentials)), runBlocking_(std::move(runBlocking))
{
}

KeyringProblem KeyringAccess::problemOf(KeychainAvailability availability)
{
    switch (availability) {
    case KeychainAvailability::missing: return KeyringProblem::missing;
    case KeychainAvailability::unreachable: return KeyringProblem::unreachable;
    case KeychainAvailability::locked:
    // The keyring for new items is open, so the key lies in another one, which is locked.
    case KeychainAvailability::available: return KeyringProblem::locked;
    }
    return KeyringProblem::locked;
}

void KeyringAccess::publish(std::optional<KeyringProblem> problem)
{
    if (problem_.value() != problem) {
        problem_.set(problem);
    }
}

void KeyringAccess::reportKeyUnavailable()
{
    const KeyringProblem problem = problemOf(credentials_->keychainAvailability());
    foundation::MainExecutor* executor = foundation::MainExecutor::installed();
    if (executor == nullptr) {
        return;
    }
    executor->post([weak = weak_from_this(), problem] {
        if (const auto self = weak.lock()) {
            self->publish(problem);
        }
    });
}

void KeyringAccess::reportKeyAvailable()
{
    foundation::MainExecutor* executor = foundation::MainExecutor::installed();
    if (executor == nullptr) {
        return;
    }
    executor->post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->publish(std::nullopt);
        }
    });
}

foundation::Task<bool> KeyringAccess::open() { return run(weak_from_this()); }

foundation::Task<bool> KeyringAccess::run(std::weak_ptr<KeyringAccess> weak)
{
    std::shared_ptr<KeyringAccess> self = weak.lock();
    if (!self || self->isOpening_.value()) {
        co_return false;
    }
    self->isOpening_.set(true);
    const std::shared_ptr<const SecureCredentialStore> credentials = self->credentials_;
    const BlockingRunner runBlocking = self->runBlocking_;
    self.reset();
    bool opened = false;
    try {
        opened = co_await foundation::withContinuation<bool>(
            [&credentials, &runBlocking](foundation::Continuation<bool> continuation) {
                runBlocking([credentials, continuation] { continuation.resume(credentials->openKeychain()); });
            });
    } catch (const foundation::AbandonedContinuationError&) {
        // The work went without an answer: as if the user had declined.
    }
    self = weak.lock();
    if (!self) {
        co_return false;
    }
    self->isOpening_.set(false);
    if (opened) {
        self->publish(std::nullopt);
        self->opened_.callAll();
    }
    co_return opened;
}

}  // namespace quillora
