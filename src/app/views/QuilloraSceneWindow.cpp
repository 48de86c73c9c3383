#include "app/views/QuilloraSceneWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillora {

QuilloraSceneWindow::QuilloraSceneWindow(std::unique_ptr<QWidget> label, std::unique_ptr<QWidget> content)
    : label_(label.release()), content_(content.release())
{
    setWindowTitle(QStringLiteral("Quillora"));
    // It comes up at start-up (at login, too), when the user may already be typing in another
    // application: a window that took the focus on mapping would take their keys.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // No margins or spacing of our own: the style's are the desktop's. The label and the menu keep
    // their own heights at the top, so that room the menu gives up when it shrinks goes below it
    // instead of stretching the label, whose words would then move on every status change.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(content_, 0, Qt::AlignTop);
    layout->addStretch(1);
    content_->installEventFilter(this);
    takeContentPalette();
}

bool QuilloraSceneWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::PaletteChange) {
        takeContentPalette();
    }
    return QWidget::eventFilter(watched, event);
}

void QuilloraSceneWindow::takeContentPalette()
{
    // Only an explicit palette is the theme's: one the content inherited is this window's own.
    if (content_->testAttribute(Qt::WA_SetPalette) && palette() != content_->palette()) {
        setPalette(content_->palette());
    }
}

void QuilloraSceneWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    showMinimized();
}

}  // namespace quillora
