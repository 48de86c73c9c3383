#include "app/views/QuilloraSceneWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillora {

QuilloraSceneWindow::QuilloraSceneWindow(std::unique_ptr<QWidget> label, std::unique_ptr<QWidget> content)
    : label_(label.release()), content_(content.release())
{
    setWindowTitle(QStringLiteral("Quillora"));
    // No margins or spacing of our own: the style's are the desktop's.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 0, Qt::AlignLeft);
    layout->addWidget(content_, 1);
}

void QuilloraSceneWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    showMinimized();
}

}  // namespace quillora
