#include "app/linux/QuilloraComposition.h"

#include "core/PowerSourceMonitor.h"
#include "platform/DesktopAppearance.h"
#include "platform/HardwareInfo.h"
#include "platform/LanguageRecognizer.h"
#include "platform/SpellChecker.h"
#include "platform/WindowAppearance.h"
#include "platform/linux/GLibMainExecutor.h"
#include "support/TestFolders.h"
#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

namespace quillora {
namespace {

QUILLORA_DESKTOP_SUITE(QuilloraCompositionTest, "--wm");
QUILLORA_DESKTOP_SUITE(QuilloraCompositionWithoutDisplayTest, "--no-a11y");

// The class name of an implementation, without its namespace.
template <class Interface>
std::string implementationOf(Interface& service)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(service).name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 ? name.get() : typeid(service).name();
    const std::size_t colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

// Which implementation each interface holds, through what the environment receives and what
// is installed for the process.
std::map<std::string, std::string> implementations(const AppPlatformServices& services)
{
    return {
        {"Accessibility", implementationOf(services.accessibility)},
        {"EventTaps", implementationOf(services.eventTaps)},
        {"SyntheticEvents", implementationOf(services.syntheticEvents)},
        {"Workspace", implementationOf(services.workspace)},
        {"WindowList", implementationOf(services.windowList)},
        {"Screens", implementationOf(services.screens)},
        {"ScreenCapture", implementationOf(services.screenCapture)},
        {"KeyboardInputSources", implementationOf(services.keyboardInputSources)},
        {"Pasteboard", implementationOf(platform::Pasteboard::general())},
        {"UserDefaults", implementationOf(services.standardUserDefaults)},
        {"Keychain", implementationOf(services.keychain)},
        {"LoginItems", implementationOf(services.loginItems)},
        {"SoftwareUpdater", implementationOf(platform::SoftwareUpdater::shared())},
        {"PowerState", implementationOf(platform::PowerState::shared())},
        {"MemoryPressureSource", implementationOf(platform::MemoryPressureSource::shared())},
        {"HardwareInfo", implementationOf(platform::HardwareInfo::shared())},
        {"SpellChecker", implementationOf(platform::SpellChecker::shared())},
        {"LanguageRecognizer", implementationOf(platform::LanguageRecognizer::shared())},
        {"TextMeasurer", implementationOf(platform::TextMeasurer::shared())},
        {"URLSession", implementationOf(platform::URLSession::shared())},
        {"TextRecognizer", implementationOf(*services.textRecognizer)},
        {"DesktopAppearance", implementationOf(platform::DesktopAppearance::shared())},
        {"WindowAppearance", implementationOf(platform::WindowAppearance::shared())},
        {"UrlOpener", implementationOf(services.urlOpener)},
        {"ApplicationObject", implementationOf(platform::ApplicationObject::shared())},
        {"WindowSystem", implementationOf(platform::WindowSystem::shared())},
        {"ModalAlerts", implementationOf(*services.alerts)},
        {"ClickThroughPanels", implementationOf(services.panels)},
    };
}

// The X11 implementations of the test desktop's session, over a Qt application on X11, with
// its own folders.
struct CompositionFixture : ::testing::Test {
    static void SetUpTestSuite(const char* platform)
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "quillora-composition-tests";
            static char* argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", platform);
            new QApplication(argc, argv);
        }
    }

    platform::GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    testing::ScopedEnvironmentVariable configHome{"XDG_CONFIG_HOME",
                                                  std::string(std::getenv("HOME")) + "/composition-config"};
    testing::ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME",
                                                std::string(std::getenv("HOME")) + "/composition-data"};
};

struct QuilloraCompositionTest : CompositionFixture {
    static void SetUpTestSuite() { CompositionFixture::SetUpTestSuite("xcb"); }
};

TEST_F(QuilloraCompositionTest, InstallsTheLinuxImplementationsOverTheDisplay)
{
    const auto composition = QuilloraComposition::compose({.executor = executor});
    ASSERT_EQ(composition->desktop(), QuilloraComposition::Desktop::x11);
    EXPECT_EQ(implementations(composition->platformServices()),
              (std::map<std::string, std::string>{
                  {"Accessibility", "AtspiAccessibility"},
                  {"EventTaps", "X11EventTaps"},
                  {"SyntheticEvents", "XTestSyntheticEvents"},
                  {"Workspace", "LinuxWorkspace"},
                  {"WindowList", "LinuxWindowList"},
                  {"Screens", "LinuxScreens"},
                  {"ScreenCapture", "X11ScreenCapture"},
                  {"KeyboardInputSources", "LinuxKeyboardInputSources"},
                  {"Pasteboard", "QtPasteboard"},
                  {"UserDefaults", "JsonFileUserDefaults"},
                  {"Keychain", "SecretServiceKeychain"},
                  {"LoginItems", "XdgAutostartLoginItems"},
                  {"SoftwareUpdater", "AppcastSoftwareUpdater"},
                  {"PowerState", "LinuxPowerState"},
                  {"MemoryPressureSource", "LinuxMemoryPressureSource"},
                  {"HardwareInfo", "LinuxHardwareInfo"},
                  {"SpellChecker", "HunspellSpellChecker"},
                  {"LanguageRecognizer", "Cld2LanguageRecognizer"},
                  {"TextMeasurer", "QtTextMeasurer"},
                  {"URLSession", "CurlURLSession"},
                  {"TextRecognizer", "TesseractTextRecognizer"},
                  {"DesktopAppearance", "GSettingsDesktopAppearance"},
                  {"WindowAppearance", "X11WindowAppearance"},
                  {"UrlOpener", "LinuxUrlOpener"},
                  {"ApplicationObject", "QtApplicationObject"},
                  {"WindowSystem", "QtWindowSystem"},
                  {"ModalAlerts", "QtModalAlerts"},
                  {"ClickThroughPanels", "QtClickThroughPanels"},
              }));
    EXPECT_NO_THROW((void)PowerSourceMonitor::shared().isOnBattery());
}

TEST_F(QuilloraCompositionTest, TheProgramsOwnWindowsCarryTheIdentifierItWasGiven)
{
    const auto composition = QuilloraComposition::compose({.executor = executor});
    platform::Workspace& workspace = composition->platformServices().workspace;
    QWidget window;
    window.setWindowTitle("Quillora composition window");
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(testing::waitUntil([&] {
        QCoreApplication::processEvents();
        const auto application = workspace.runningApplication(getpid());
        return application && application->activationPolicy == platform::ActivationPolicy::regular;
    }));
    EXPECT_EQ(workspace.runningApplication(getpid())->bundleIdentifier, "dev.quillora.app");
}

TEST_F(QuilloraCompositionTest, TheSimulatedDesktopHasItsApplicationsAndEveryAccess)
{
    const auto composition = QuilloraComposition::compose({.executor = executor, .simulatedDesktop = true});
    ASSERT_EQ(composition->desktop(), QuilloraComposition::Desktop::simulated);
    const AppPlatformServices services = composition->platformServices();
    std::map<std::string, std::string> simulated = implementations(services);
    for (const std::string& kept :
         {"UserDefaults", "MemoryPressureSource", "HardwareInfo", "SpellChecker", "LanguageRecognizer", "TextMeasurer",
          "URLSession", "TextRecognizer", "DesktopAppearance", "UrlOpener", "ApplicationObject", "WindowSystem",
          "ModalAlerts", "ClickThroughPanels"}) {
        simulated.erase(kept);
    }
    EXPECT_EQ(simulated, (std::map<std::string, std::string>{
                             {"Accessibility", "SimulatedAccessibility"},
                             {"EventTaps", "SimulatedEventTaps"},
                             {"SyntheticEvents", "SimulatedSyntheticEvents"},
                             {"Workspace", "SimulatedWorkspace"},
                             {"WindowList", "SimulatedWindowList"},
                             {"Screens", "ScriptedScreens"},
                             {"ScreenCapture", "SimulatedScreenCapture"},
                             {"KeyboardInputSources", "ScriptedKeyboardInputSources"},
                             {"Pasteboard", "ScriptedPasteboard"},
                             {"Keychain", "InMemoryKeychain"},
                             {"LoginItems", "InMemoryLoginItems"},
                             {"SoftwareUpdater", "ScriptedSoftwareUpdater"},
                             {"PowerState", "ScriptedPowerState"},
                             {"WindowAppearance", "RecordingWindowAppearance"},
                         }));
    EXPECT_TRUE(services.accessibility.isProcessTrusted());
    EXPECT_TRUE(services.eventTaps.preflightListenEventAccess());
    EXPECT_TRUE(services.screenCapture.hasScreenCaptureAccess());
    EXPECT_FALSE(services.workspace.runningApplications("com.apple.TextEdit").empty());
}

struct QuilloraCompositionWithoutDisplayTest : CompositionFixture {
    static void SetUpTestSuite()
    {
        unsetenv("DISPLAY");
        CompositionFixture::SetUpTestSuite("offscreen");
    }
};

TEST_F(QuilloraCompositionWithoutDisplayTest, StartsOnAnEmptySimulatedDesktopWithNothingGrantedAndSaysWhy)
{
    if (QGuiApplication::platformName() != "offscreen" || std::getenv("DISPLAY") != nullptr) {
        GTEST_SKIP() << "needs a process of its own without DISPLAY (run the suite alone)";
    }
    ::testing::internal::CaptureStderr();
    const auto composition = QuilloraComposition::compose({.executor = executor});
    const std::string errorOutput = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(composition->desktop(), QuilloraComposition::Desktop::unavailable);
    EXPECT_EQ(errorOutput, std::string(QuilloraComposition::missingDisplayMessage) + "\n");
    EXPECT_NE(errorOutput.find("DISPLAY"), std::string::npos);

    const AppPlatformServices services = composition->platformServices();
    EXPECT_EQ(implementationOf(services.accessibility), "SimulatedAccessibility");
    EXPECT_EQ(implementationOf(services.eventTaps), "SimulatedEventTaps");
    EXPECT_EQ(implementationOf(services.workspace), "SimulatedWorkspace");
    EXPECT_EQ(implementationOf(services.screenCapture), "SimulatedScreenCapture");
    EXPECT_EQ(implementationOf(services.keychain), "SecretServiceKeychain");
    EXPECT_FALSE(services.accessibility.isProcessTrusted());
    EXPECT_FALSE(services.eventTaps.preflightListenEventAccess());
    EXPECT_FALSE(services.screenCapture.hasScreenCaptureAccess());
    EXPECT_TRUE(services.workspace.runningApplications().empty());
}

}  // namespace
}  // namespace quillora
