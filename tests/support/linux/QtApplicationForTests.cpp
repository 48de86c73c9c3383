#include "support/linux/QtApplicationForTests.h"

#include <QGuiApplication>

namespace quillora::testing {

void ensureQtGuiApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "quillora-tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

void ensureX11QtApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 3;
    static char arguments[][16] = {"quillora-tests", "-platform", "xcb"};
    static char* argv[] = {arguments[0], arguments[1], arguments[2], nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

}  // namespace quillora::testing
