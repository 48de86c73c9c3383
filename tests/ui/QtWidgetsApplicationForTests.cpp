#include "QtWidgetsApplicationForTests.h"

#include <QApplication>

namespace quillora::testing {

void ensureQtWidgetsApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "quillora-ui-tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

void settleQtEvents()
{
    for (int round = 0; round < 4; ++round) {
        QApplication::processEvents();
    }
}

}  // namespace quillora::testing
