#pragma once

#include <functional>
#include <memory>

#include "app/QuilloraSingleInstanceGuard.h"
#include "app/composition/AppDelegate.h"
#include "app/composition/QuilloraScene.h"
#include "platform/ApplicationBundle.h"

namespace quillora {

// The application: it ends other running copies, owns the one delegate (which builds the
// application environment) and declares the one scene, the menu-bar extra.
//
// Main thread only; it stays where it was made, since the settings action refers to it.
class QuilloraApp {
public:
    struct Dependencies {
        // The running copies the guard looks at, and how it waits and writes.
        QuilloraSingleInstanceGuard::Environment guard;
        // Makes the delegate, once, after the guard ran.
        std::function<std::shared_ptr<AppDelegate>()> makeDelegate;
        platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    };

    // Runs the single-instance guard with the bundle's identifier, this process's identifier
    // and the test-harness flag of the process information, then makes the delegate.
    explicit QuilloraApp(Dependencies dependencies);
    QuilloraApp(const QuilloraApp&) = delete;
    QuilloraApp& operator=(const QuilloraApp&) = delete;

    const std::shared_ptr<AppDelegate>& appDelegate() const { return appDelegate_; }

    // The menu-bar extra: its label and content made from the delegate's services whenever the
    // scene needs them; the content's settings action asks the delegate's settings coordinator
    // of the moment to open the settings.
    QuilloraScene body() const;

private:
    std::shared_ptr<AppDelegate> appDelegate_;
};

}  // namespace quillora
