#include "app/views/QtApplicationObject.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cstdint>

namespace quillora {

void QtApplicationObject::bringWindowsToFront()
{
    // A menu-bar application usually has no window at this point; what opens next brings
    // itself to the front as well.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup) {
            window->raise();
            window->activateWindow();
        }
    }
}

void QtApplicationObject::activateIgnoringOtherApps() { bringWindowsToFront(); }

std::uint64_t QtApplicationObject::identifier(const QWidget& window)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&window));
}

std::vector<platform::ApplicationWindowInfo> QtApplicationObject::windows() const
{
    std::vector<platform::ApplicationWindowInfo> windows;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        windows.push_back({identifier(*window), window->metaObject()->className(), window->isVisible()});
    }
    return windows;
}

void QtApplicationObject::orderOut(std::uint64_t window)
{
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (identifier(*candidate) == window) {
            candidate->hide();
            return;
        }
    }
}

void QtApplicationObject::terminate()
{
    // exit(), not quit(): quit() first asks every window to close and gives up when one refuses,
    // as the scene's window does (its close button minimises it).
    QCoreApplication::exit(0);
}

void QtApplicationObject::relaunchAfterTermination(std::string program, std::vector<std::string> arguments)
{
    relaunch_ = Relaunch{std::move(program), std::move(arguments)};
}

bool QtApplicationObject::performPendingRelaunch() const
{
    if (!relaunch_ || relaunch_->arguments.empty()) {
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& argument : relaunch_->arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // An argument vector, never a shell; only returns when the program cannot be started.
    ::execv(relaunch_->program.c_str(), argv.data());
    return false;
}

}  // namespace quillora
