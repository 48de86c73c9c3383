#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Continuation.h"
#include "platform/ModalAlerts.h"

namespace quillora::platform {

// Records every alert and activation; an alert stays open until the test dismisses it.
class ScriptedModalAlerts final : public ModalAlerts {
public:
    void activateIgnoringOtherApps() override { journal_.push_back("activate"); }
    foundation::Task<std::size_t> runModal(ModalAlert alert) override;

    // Every alert run so far, oldest first.
    const std::vector<ModalAlert>& alerts() const { return alerts_; }
    // "activate" and "alert: <message>" in the order they happened.
    const std::vector<std::string>& journal() const { return journal_; }
    // The alerts run and not yet dismissed.
    std::size_t openCount() const;
    // Dismisses the oldest open alert with the button at `index`; false when none is open.
    bool dismiss(std::size_t index = 0);

private:
    struct Open {
        std::optional<std::size_t> pressed;
        std::optional<foundation::Continuation<std::size_t>> waiter;
    };
    static foundation::Task<std::size_t> awaitDismissal(std::shared_ptr<Open> open);

    std::vector<ModalAlert> alerts_;
    std::vector<std::string> journal_;
    std::vector<std::shared_ptr<Open>> open_;
};

}  // namespace quillora::platform
