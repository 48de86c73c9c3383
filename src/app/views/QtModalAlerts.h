#pragma once

#include <cstddef>
#include <memory>

#include "platform/ModalAlerts.h"

namespace quillora {

// Modal alerts as Qt message boxes. An alert is application-modal (while the application has
// the keyboard, see below) but opened without a nested event loop: the awaiting task resumes when a button is pressed, and the main executor (and
// every other source of the event loop) keeps running meanwhile. The buttons keep their
// order; the first one is the default button, and a lone button also answers Escape.
//
// Alerts come when the program decides (memory pressure, power, an update's progress), often
// while the user types in another application: an alert, and activateIgnoringOtherApps(), take
// the keyboard only while one of the application's windows already holds it. Otherwise the
// alert is shown in front without the focus, and not modal (Qt activates a modal window as it
// shows it), for the user to click.
//
// Alerts still open when this object is destroyed are closed; their tasks then fail with
// foundation::AbandonedContinuationError instead of waiting forever.
//
// Needs a QApplication. Contract: main thread only.
class QtModalAlerts final : public platform::ModalAlerts {
public:
    QtModalAlerts();
    ~QtModalAlerts() override;
    QtModalAlerts(const QtModalAlerts&) = delete;
    QtModalAlerts& operator=(const QtModalAlerts&) = delete;

    void activateIgnoringOtherApps() override;
    foundation::Task<std::size_t> runModal(platform::ModalAlert alert) override;

    struct OpenBoxes;

private:
    static foundation::Task<std::size_t> show(std::weak_ptr<OpenBoxes> weakOpen, platform::ModalAlert alert);

    std::shared_ptr<OpenBoxes> open_;
};

}  // namespace quillora
