#pragma once

#include <functional>
#include <memory>
#include <string>

#include "menubar/guidance/PermissionOverlayWindow.h"
#include "platform/Accessibility.h"
#include "platform/ApplicationObject.h"
#include "platform/ApplicationRegistry.h"
#include "platform/ClickThroughPanel.h"
#include "platform/EventTaps.h"
#include "platform/FileChooser.h"
#include "platform/KeyboardInputSources.h"
#include "platform/Keychain.h"
#include "platform/LoginItems.h"
#include "platform/MemoryPressureSource.h"
#include "platform/ModalAlerts.h"
#include "platform/Pasteboard.h"
#include "platform/PowerState.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/SoftwareUpdater.h"
#include "platform/SyntheticEvents.h"
#include "platform/TextMeasurer.h"
#include "platform/TextRecognizer.h"
#include "platform/URLSession.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "platform/WindowList.h"
#include "platform/WindowSystem.h"
#include "platform/Workspace.h"

namespace quillora {

// The platform implementations the application's services run on, as its composition function
// chose and installed them: the application environment hands each service what it needs from
// here and reaches for nothing else. Every referenced object outlives the environment.
struct AppPlatformServices {
    // Makes the user-defaults domain of a named suite; null when it cannot be made.
    using SuiteMaker = std::function<std::unique_ptr<platform::UserDefaults>(const std::string& suiteName)>;

    platform::UserDefaults& standardUserDefaults;
    SuiteMaker makeSuite;
    platform::Keychain& keychain;

    platform::Accessibility& accessibility;
    platform::EventTaps& eventTaps;
    platform::SyntheticEvents& syntheticEvents;
    platform::Workspace& workspace;
    platform::WindowList& windowList;
    platform::Screens& screens;
    platform::ScreenCapture& screenCapture;
    platform::KeyboardInputSources& keyboardInputSources;
    platform::Pasteboard& pasteboard;

    platform::ClickThroughPanels& panels;
    platform::TextMeasurer& textMeasurer;
    platform::WindowSystem& windowSystem;
    platform::ApplicationObject& application;
    std::shared_ptr<platform::ModalAlerts> alerts;
    platform::UrlOpener& urlOpener;
    PermissionOverlayWindowFactory makePermissionOverlayWindow;

    platform::PowerState& powerState;
    platform::MemoryPressureSource& memoryPressureSource;
    platform::LoginItems& loginItems;
    platform::SoftwareUpdater& softwareUpdater;
    std::shared_ptr<platform::TextRecognizer> textRecognizer;
    // The process's shared session, for the hosted providers' requests.
    platform::URLSession& urlSession;
    // Makes the session of each model download attempt.
    platform::URLSessionMaker downloadSessionMaker;
    // The settings window's Apps tab searches the installed applications; its Models tab opens a
    // file chooser for uploads. Without them, the shared registry and no upload panel.
    platform::ApplicationRegistry* applicationRegistry = nullptr;
    platform::FileChooser* fileChooser = nullptr;
};

}  // namespace quillora
