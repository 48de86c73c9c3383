#include "app/linux/QuilloraComposition.h"

#include <exception>
#include <iostream>
#include <optional>
#include <utility>

#include "app/SimulatedAppDesktop.h"
#include "app/views/QtApplicationObject.h"
#include "app/views/QtHostedViews.h"
#include "app/views/QtModalAlerts.h"
#include "app/views/QtWindowSystem.h"
#include "core/PowerSourceMonitor.h"
#include "foundation/Files.h"
#include "foundation/ProcessInfo.h"
#include "menubar/guidance/views/PermissionOverlayPanel.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/ApplicationBundle.h"
#include "platform/DesktopAppearance.h"
#include "platform/HardwareInfo.h"
#include "platform/LanguageRecognizer.h"
#include "platform/SpellChecker.h"
#include "platform/WindowAppearance.h"
#include "platform/linux/AppcastSoftwareUpdater.h"
#include "platform/linux/Cld2LanguageRecognizer.h"
#include "platform/linux/CurlURLSession.h"
#include "platform/linux/GSettingsDesktopAppearance.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "platform/linux/InstanceRegistry.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/linux/LinuxApplicationIdentity.h"
#include "platform/linux/LinuxHardwareInfo.h"
#include "platform/linux/LinuxKeyboardInputSources.h"
#include "platform/linux/LinuxMemoryPressureSource.h"
#include "platform/linux/LinuxPowerState.h"
#include "platform/linux/LinuxScreens.h"
#include "platform/linux/LinuxUrlOpener.h"
#include "platform/linux/LinuxWindowList.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/ProgramFileHandOff.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtTextMeasurer.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11EventTaps.h"
#include "platform/linux/X11ScreenCapture.h"
#include "platform/linux/X11WindowAppearance.h"
#include "platform/linux/XTestSyntheticEvents.h"
#include "platform/linux/XdgApplicationRegistry.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/sim/RecordingWindowAppearance.h"
#include "platform/sim/ScriptedApplicationRegistry.h"
#include "settings/views/QtFileChooser.h"

namespace quillora {

namespace {

// The X11 and AT-SPI desktop over one shared display.
struct X11Desktop {
    X11Desktop(std::unique_ptr<platform::X11Display> opened, foundation::MainExecutor& executor,
               const std::string& bundleIdentifier)
        : display(std::move(opened)), screens(*display),
          workspace(*display, executor, platform::LinuxApplicationIdentity(bundleIdentifier)), windowList(*display),
          screenCapture(*display, executor), eventTaps(executor, [this] { return screens.screenSpace(); }),
          syntheticEvents(executor, eventTaps), inputSources(*display, executor),
          accessibility(executor, workspace, *display, screens), windowAppearance(*display)
    {
    }

    std::unique_ptr<platform::X11Display> display;
    platform::LinuxScreens screens;
    platform::LinuxWorkspace workspace;
    platform::LinuxWindowList windowList;
    platform::X11ScreenCapture screenCapture;
    platform::X11EventTaps eventTaps;
    platform::XTestSyntheticEvents syntheticEvents;
    platform::LinuxKeyboardInputSources inputSources;
    platform::AtspiAccessibility accessibility;
    platform::QtPasteboard pasteboard;
    platform::X11WindowAppearance windowAppearance;
};

std::unique_ptr<platform::X11Display> openDisplay()
{
    try {
        return std::make_unique<platform::X11Display>();
    } catch (const platform::X11DisplayError&) {
        return nullptr;
    }
}

}  // namespace

// Everything the composition made, in the order it is made: later parts may use earlier ones
// while they are built and destroyed.
struct QuilloraComposition::Parts {
    explicit Parts(foundation::MainExecutor& executor) : executor(executor) {}

    foundation::MainExecutor& executor;
    platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    std::filesystem::path defaultsFile = platform::JsonFileUserDefaults::standardFilePath();
    std::unique_ptr<platform::JsonFileUserDefaults> standardUserDefaults;

    // Before any widget is made: the views read their colours from it.
    platform::GSettingsDesktopAppearance desktopAppearance;
    std::optional<platform::DesktopAppearance::Install> desktopAppearanceInstall;
    platform::HunspellSpellChecker spellChecker;
    std::optional<platform::SpellChecker::Install> spellCheckerInstall;
    platform::Cld2LanguageRecognizer languageRecognizer;
    std::optional<platform::LanguageRecognizer::Install> languageRecognizerInstall;
    platform::QtTextMeasurer textMeasurer;
    std::optional<platform::TextMeasurer::Install> textMeasurerInstall;
    platform::LinuxHardwareInfo hardware;
    std::optional<platform::HardwareInfo::Install> hardwareInstall;
    platform::LinuxMemoryPressureSource memoryPressure;
    std::optional<platform::MemoryPressureSource::Install> memoryPressureInstall;
    std::shared_ptr<platform::CurlURLSession> urlSession = platform::CurlURLSession::make();
    std::optional<platform::URLSession::Install> urlSessionInstall;
    std::shared_ptr<platform::TesseractTextRecognizer> textRecognizer =
        std::make_shared<platform::TesseractTextRecognizer>();

    std::unique_ptr<X11Desktop> x11;
    std::unique_ptr<SimulatedAppDesktop> simulated;
    std::unique_ptr<platform::QtPasteboard> fallbackPasteboard;
    std::unique_ptr<platform::RecordingWindowAppearance> fallbackWindowAppearance;
    std::optional<platform::Pasteboard::Install> pasteboardInstall;
    std::optional<platform::WindowAppearance::Install> windowAppearanceInstall;

    std::unique_ptr<platform::LinuxPowerState> linuxPowerState;
    std::optional<platform::PowerState::Install> powerStateInstall;
    std::optional<PowerSourceMonitor::Install> powerSourceMonitorInstall;

    std::unique_ptr<platform::SecretServiceKeychain> secretServiceKeychain;
    std::unique_ptr<platform::XdgAutostartLoginItems> autostartLoginItems;

    QtApplicationObject application;
    std::optional<platform::ApplicationObject::Install> applicationInstall;
    std::unique_ptr<QtWindowSystem> windowSystem;
    std::optional<platform::WindowSystem::Install> windowSystemInstall;
    std::shared_ptr<QtModalAlerts> alerts = std::make_shared<QtModalAlerts>();
    std::unique_ptr<QtClickThroughPanels> panels;
    platform::LinuxUrlOpener urlOpener;
    QtFileChooser fileChooser;
    // The installed applications: the desktop entries, or the simulated desktop's own.
    std::unique_ptr<platform::ApplicationRegistry> applicationRegistry;
    std::optional<platform::ApplicationRegistry::Install> applicationRegistryInstall;

    std::unique_ptr<platform::ProgramFileHandOff> handOff;
    std::shared_ptr<platform::AppcastSoftwareUpdater> appcastUpdater;
    std::optional<platform::SoftwareUpdater::Install> updaterInstall;

    platform::InstanceRegistry instances;

    platform::Accessibility* accessibility = nullptr;
    platform::EventTaps* eventTaps = nullptr;
    platform::SyntheticEvents* syntheticEvents = nullptr;
    platform::Workspace* workspace = nullptr;
    platform::WindowList* windowList = nullptr;
    platform::Screens* screens = nullptr;
    platform::ScreenCapture* screenCapture = nullptr;
    platform::KeyboardInputSources* inputSources = nullptr;
    platform::Pasteboard* pasteboard = nullptr;
    platform::PowerState* powerState = nullptr;
    platform::Keychain* keychain = nullptr;
    platform::LoginItems* loginItems = nullptr;
    platform::SoftwareUpdater* updater = nullptr;
};

std::unique_ptr<QuilloraComposition> QuilloraComposition::compose(Options options)
{
    auto parts = std::make_unique<Parts>(options.executor);
    Parts& p = *parts;
    const std::string bundleIdentifier =
        options.bundleIdentifier.value_or(p.bundle.bundleIdentifier.value_or("dev.quillora.app"));
    p.standardUserDefaults = std::make_unique<platform::JsonFileUserDefaults>(p.defaultsFile);
    p.desktopAppearanceInstall.emplace(p.desktopAppearance);
    p.spellCheckerInstall.emplace(p.spellChecker);
    p.languageRecognizerInstall.emplace(p.languageRecognizer);
    p.textMeasurerInstall.emplace(p.textMeasurer);
    p.hardwareInstall.emplace(p.hardware);
    p.memoryPressureInstall.emplace(p.memoryPressure);
    p.urlSessionInstall.emplace(*p.urlSession);

    Desktop desktop = Desktop::simulated;
    if (!options.simulatedDesktop) {
        if (std::unique_ptr<platform::X11Display> display = openDisplay()) {
            p.x11 = std::make_unique<X11Desktop>(std::move(display), options.executor, bundleIdentifier);
            desktop = Desktop::x11;
        } else {
            desktop = Desktop::unavailable;
            if (options.reportProblem) {
                options.reportProblem(missingDisplayMessage);
            } else {
                std::cerr << missingDisplayMessage << '\n';
            }
        }
    }

    // Both desktops name their parts alike.
    const auto useDesktop = [&p](auto& chosen) {
        p.accessibility = &chosen.accessibility;
        p.eventTaps = &chosen.eventTaps;
        p.syntheticEvents = &chosen.syntheticEvents;
        p.workspace = &chosen.workspace;
        p.windowList = &chosen.windowList;
        p.screens = &chosen.screens;
        p.screenCapture = &chosen.screenCapture;
        p.inputSources = &chosen.inputSources;
    };
    if (p.x11) {
        useDesktop(*p.x11);
        p.pasteboard = &p.x11->pasteboard;
        p.windowAppearanceInstall.emplace(p.x11->windowAppearance);
    } else {
        p.simulated =
            std::make_unique<SimulatedAppDesktop>(options.executor, p.textMeasurer, desktop == Desktop::simulated);
        useDesktop(*p.simulated);
        if (desktop == Desktop::simulated) {
            p.pasteboard = &p.simulated->pasteboard;
        } else {
            p.fallbackPasteboard = std::make_unique<platform::QtPasteboard>();
            p.pasteboard = p.fallbackPasteboard.get();
        }
        p.fallbackWindowAppearance = std::make_unique<platform::RecordingWindowAppearance>();
        p.windowAppearanceInstall.emplace(*p.fallbackWindowAppearance);
    }
    p.pasteboardInstall.emplace(*p.pasteboard);
    if (desktop == Desktop::simulated) {
        p.applicationRegistry = std::make_unique<platform::ScriptedApplicationRegistry>();
    } else {
        p.applicationRegistry =
            std::make_unique<platform::XdgApplicationRegistry>(platform::ApplicationIdentifierMapping{
                .bundleIdentifier = &platform::LinuxApplicationIdentity::mapped,
                .desktopFileIds = &platform::LinuxApplicationIdentity::linuxIdentifiers});
    }
    p.applicationRegistryInstall.emplace(*p.applicationRegistry);

    if (desktop == Desktop::simulated) {
        p.powerState = &p.simulated->powerState;
        p.keychain = &p.simulated->keychain;
        p.loginItems = &p.simulated->loginItems;
    } else {
        p.linuxPowerState = std::make_unique<platform::LinuxPowerState>();
        p.powerState = p.linuxPowerState.get();
        p.secretServiceKeychain = std::make_unique<platform::SecretServiceKeychain>();
        p.keychain = p.secretServiceKeychain.get();
        p.autostartLoginItems = std::make_unique<platform::XdgAutostartLoginItems>(
            bundleIdentifier, platform::ApplicationBundle::runningProgramPath());
        p.loginItems = p.autostartLoginItems.get();
    }
    p.powerStateInstall.emplace(*p.powerState);
    p.powerSourceMonitorInstall.emplace(*p.powerState, *p.workspace);

    p.applicationInstall.emplace(p.application);
    p.windowSystem = std::make_unique<QtWindowSystem>(*p.standardUserDefaults, QtHostedViews::makeWidget);
    p.windowSystemInstall.emplace(*p.windowSystem);
    p.panels = std::make_unique<QtClickThroughPanels>(p.textMeasurer);

    if (desktop == Desktop::simulated) {
        p.updater = &p.simulated->updater;
    } else {
        p.handOff = std::make_unique<platform::ProgramFileHandOff>(p.application,
                                                                   platform::ApplicationBundle::runningProgramPath(),
                                                                   foundation::ProcessInfo::current().arguments());
        p.appcastUpdater = platform::AppcastSoftwareUpdater::create({.bundle = p.bundle}, *p.alerts, *p.handOff);
        p.updater = p.appcastUpdater.get();
    }
    p.updaterInstall.emplace(*p.updater);

    try {
        p.instances.registerRunningCopy(bundleIdentifier);
    } catch (const std::exception& error) {
        // The single-instance guard then sees no other copy: starting matters more.
        std::cerr << "Quillora: " << error.what() << '\n';
    }

    return std::unique_ptr<QuilloraComposition>(new QuilloraComposition(std::move(parts), desktop));
}

QuilloraComposition::QuilloraComposition(std::unique_ptr<Parts> parts, Desktop desktop)
    : parts_(std::move(parts)), desktop_(desktop)
{
}

QuilloraComposition::~QuilloraComposition() = default;

AppPlatformServices QuilloraComposition::platformServices() const
{
    Parts& p = *parts_;
    const std::filesystem::path folder = p.defaultsFile.parent_path();
    return AppPlatformServices{
        .standardUserDefaults = *p.standardUserDefaults,
        // A domain file named after the suite, beside the standard one.
        .makeSuite = [folder](const std::string& suiteName) -> std::unique_ptr<platform::UserDefaults> {
            if (suiteName.empty() || suiteName.find('/') != std::string::npos || suiteName.starts_with('.')) {
                return nullptr;
            }
            return std::make_unique<platform::JsonFileUserDefaults>(folder / (suiteName + ".json"));
        },
        .keychain = *p.keychain,
        .accessibility = *p.accessibility,
        .eventTaps = *p.eventTaps,
        .syntheticEvents = *p.syntheticEvents,
        .workspace = *p.workspace,
        .windowList = *p.windowList,
        .screens = *p.screens,
        .screenCapture = *p.screenCapture,
        .keyboardInputSources = *p.inputSources,
        .pasteboard = *p.pasteboard,
        .panels = *p.panels,
        .textMeasurer = p.textMeasurer,
        .windowSystem = *p.windowSystem,
        .application = p.application,
        .alerts = p.alerts,
        .urlOpener = p.urlOpener,
        .makePermissionOverlayWindow = PermissionOverlayPanel::factory(),
        .powerState = *p.powerState,
        .memoryPressureSource = p.memoryPressure,
        .loginItems = *p.loginItems,
        .softwareUpdater = *p.updater,
        .textRecognizer = p.textRecognizer,
        .urlSession = *p.urlSession,
        .downloadSessionMaker = platform::CurlURLSession::maker({}),
        .applicationRegistry = p.applicationRegistry.get(),
        .fileChooser = &p.fileChooser,
    };
}

platform::ApplicationInstances& QuilloraComposition::instances() const { return parts_->instances; }

platform::ApplicationObject& QuilloraComposition::application() const { return parts_->application; }

}  // namespace quillora
