#include "menubar/views/MenuBarExtra.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/DebugLog.h"
#include "foundation/MainExecutor.h"
#include "menubar/MenuBarView.h"
#include "menubar/views/MenuBarStatusLabelViewWidget.h"
#include "menubar/views/MenuBarViewWidget.h"
#include "menubar/views/TrayItem.h"

namespace quillora {

namespace {

// The tray's icon slot, in logical pixels.
constexpr int kTrayIconSize = 22;

}  // namespace

// --- StatusItemPopoverWindow ----------------------------------------------------------------

StatusItemPopoverWindow::StatusItemPopoverWindow(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Quillora"));
}

void StatusItemPopoverWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusItemPopoverWindow::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint())) {
        const foundation::MainExecutor* executor = foundation::MainExecutor::installed();
        lastOutsideClose_ =
            OutsideClose{event->globalPosition().toPoint(), executor != nullptr ? executor->uptime() : 0};
    }
    // A popup closes itself on a press outside it.
    QWidget::mousePressEvent(event);
}

QRect statusItemPopupGeometry(QSize popupSize, QRect anchor, QRect screenGeometry, QRect availableGeometry)
{
    QRect frame(QPoint(0, 0), popupSize);
    frame.moveLeft(anchor.x() + (anchor.width() - popupSize.width()) / 2);
    if (2 * anchor.y() + anchor.height() < 2 * screenGeometry.y() + screenGeometry.height()) {
        frame.moveTop(anchor.bottom() + 1);
    } else {
        frame.moveBottom(anchor.top() - 1);
    }
    frame.moveLeft(std::clamp(frame.left(), availableGeometry.left(),
                              std::max(availableGeometry.left(), availableGeometry.right() - popupSize.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), availableGeometry.top(),
                             std::max(availableGeometry.top(), availableGeometry.bottom() - popupSize.height() + 1)));
    return frame;
}

// --- MenuBarExtra ---------------------------------------------------------------------------

MenuBarExtra::MenuBarExtra(MenuBarView& view, std::unique_ptr<TrayItem> trayItem, Log log)
    : view_(view), tray_(std::move(trayItem)),
      label_(std::make_unique<MenuBarStatusLabelViewWidget>(view.sources().status)), popup_(new StatusItemPopoverWindow)
{
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    body_ = new MenuBarViewWidget(view_, popup_);
    layout->addWidget(body_);

    hasSystemTray_ = tray_->isSystemTrayAvailable();
    if (!hasSystemTray_) {
        const std::string_view line = "[MenuBarExtra] The desktop has no system tray; the tray icon is not shown.";
        if (log) {
            log(line);
        } else if (foundation::isDebugLogEnabled()) {
            foundation::writeDebugLine(line);
        }
        return;
    }
    label_->setOnChange([this] { updateTrayItem(); });
    tray_->setOnActivated([this] { togglePopover(); });
    updateTrayItem();
    tray_->setVisible(true);
}

MenuBarExtra::~MenuBarExtra()
{
    label_->setOnChange(nullptr);
    tray_->setOnActivated(nullptr);
    delete popup_.data();
}

void MenuBarExtra::updateTrayItem()
{
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        icon.addPixmap(label_->trayIcon(kTrayIconSize, ratio));
    }
    tray_->setIcon(icon);
    tray_->setToolTip(label_->trayToolTip());
}

bool MenuBarExtra::isPopoverShown() const { return popup_ != nullptr && popup_->isVisible(); }

void MenuBarExtra::togglePopover()
{
    if (isPopoverShown()) {
        closePopover();
        return;
    }
    // The click outside that closed the popup may be this very click on the tray icon.
    if (const auto& closed = popup_->lastOutsideClose()) {
        const QRect icon = tray_->geometry();
        const foundation::MainExecutor* executor = foundation::MainExecutor::installed();
        const double now = executor != nullptr ? executor->uptime() : 0;
        if ((icon.isEmpty() || icon.contains(closed->position)) && now - closed->uptime < reopenGuardSeconds) {
            return;
        }
    }
    showPopover();
}

void MenuBarExtra::showPopover()
{
    popup_->adjustSize();
    QRect anchor = tray_->geometry();
    if (anchor.isEmpty()) {
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    }
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        popup_->setGeometry(
            statusItemPopupGeometry(popup_->size(), anchor, screen->geometry(), screen->availableGeometry()));
    }
    popup_->show();
    popup_->activateWindow();
}

void MenuBarExtra::closePopover()
{
    if (popup_ != nullptr) {
        popup_->close();
    }
}

}  // namespace quillora
