#pragma once

#include <QApplication>

namespace quillora::testing {

// The program's Qt widgets application on the test desktop's X server (the xcb platform), made
// once for the run.
inline void ensureQtApplicationOnX11()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "quillora-desktop-tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

}  // namespace quillora::testing
