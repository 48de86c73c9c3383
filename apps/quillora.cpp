// Quillora: inline autocomplete in the focused text field of the frontmost application. The
// program checks its arguments and the display, makes the Qt application on a GLib event loop,
// composes the platform, registers this copy, builds the application with its delegate and its
// scene, and runs until it is quit or sent SIGTERM, SIGINT or SIGHUP.
#include <QAbstractEventDispatcher>
#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/QuilloraCommandLine.h"
#include "app/composition/AppDelegate.h"
#include "app/composition/QuilloraApp.h"
#include "app/composition/QuilloraAppEnvironment.h"
#include "app/linux/QuilloraComposition.h"
#include "app/views/MenuBarSceneForms.h"
#include "app/views/QtApplicationObject.h"
#include "app/views/QtQuilloraScenePresenter.h"
#include "app/views/QtTerminationSignals.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"
#include "platform/ApplicationBundle.h"
#include "platform/linux/GLibMainExecutor.h"

namespace {

using namespace quillora;

std::string programName(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.front().empty()) {
        return "quillora";
    }
    const std::string& path = arguments.front();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Qt runs GLib's main context only with its GLib event dispatcher; the main executor's jobs
// and the desktop's X11 and accessibility sources need it.
bool eventLoopRunsGLib()
{
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

int run(int argc, char** argv)
{
    const foundation::ProcessInfo& process = foundation::ProcessInfo::current();
    const QuilloraCommandLine commandLine = QuilloraCommandLine::parse(process.arguments());
    if (commandLine.showsUsage) {
        std::fputs(quilloraUsage(programName(process.arguments())).c_str(), stdout);
        return 0;
    }
    if (const std::optional<std::string> problem = missingDisplayMessage(process.environment())) {
        std::fputs(problem->c_str(), stderr);
        return 1;
    }

    const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    // Qt puts its windows on the accessibility bus only when accessibility was on as it started
    // and never later, while a user may turn it on (through this program's permission step)
    // after starting it: the ghost text must reach a screen reader then too.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QGuiApplication::setDesktopFileName(QString::fromStdString(bundle.bundleIdentifier.value_or("")));
    if (!eventLoopRunsGLib()) {
        std::fputs(glibEventLoopRequiredMessage().c_str(), stderr);
        return 1;
    }
    platform::GLibMainExecutor executor;
    foundation::MainExecutor::Scope executorScope(executor);
    // Ends the loop as the application object's terminate does: without asking the windows.
    QtTerminationSignals terminationSignals([](int) { QCoreApplication::exit(0); });

    const std::unique_ptr<QuilloraComposition> composition =
        QuilloraComposition::compose({.executor = executor, .simulatedDesktop = commandLine.simulatedDesktop});
    QuilloraApp app({.guard = {.instances = composition->instances()},
                     .makeDelegate =
                         [&] {
                             return AppDelegate::create(
                                 QuilloraAppEnvironment::create(
                                     QuilloraAppEnvironment::Inputs::running(composition->platformServices())),
                                 {.guard = {.instances = composition->instances()},
                                  .application = &composition->application(),
                                  .bundle = bundle});
                         },
                     .bundle = bundle});

    MenuBarSceneForms sceneForms(composition->platformServices().urlOpener);
    QtQuilloraScenePresenter scene(sceneForms.forms());
    scene.present(app.body());

    executor.post([&app] { app.appDelegate()->applicationDidFinishLaunching(); });
    QApplication::exec();
    app.appDelegate()->applicationWillTerminate();
    if (auto* applicationObject = dynamic_cast<QtApplicationObject*>(&composition->application())) {
        applicationObject->performPendingRelaunch();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora: %s\n", error.what());
        return 1;
    }
}
