#include "menubar/guidance/views/PermissionOverlayPanel.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWindow>

#include "menubar/guidance/views/PermissionOverlayContentViewWidget.h"
#include "menubar/views/MenuPainters.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "overlay/views/QtScreenGeometry.h"

namespace quillora {

namespace {

class QtPermissionOverlayWindow final : public PermissionOverlayWindow {
public:
    explicit QtPermissionOverlayWindow(PermissionOverlayPanel* panel) : panel_(panel) {}

    ~QtPermissionOverlayWindow() override { close(); }

    PermissionOverlayPanel* panel() const { return panel_.data(); }

    foundation::Rect frame() const override { return frame_; }

    void setFrame(const foundation::Rect& frame, bool display) override
    {
        frame_ = frame;
        if (panel_) {
            panel_->setGeometry(qtGeometryOfYUpFrame(frame).toAlignedRect());
            if (display) {
                panel_->repaint();
            }
        }
    }

    void setFrameOrigin(const foundation::Point& origin) override
    {
        setFrame({origin.x, origin.y, frame_.width, frame_.height}, false);
    }

    void setAlphaValue(double alpha) override
    {
        if (panel_) {
            panel_->setWindowOpacity(alpha);
        }
    }

    void setForm(PermissionOverlayForm form) override
    {
        if (panel_) {
            panel_->setForm(form);
        }
    }

    void orderFrontRegardless() override
    {
        if (panel_) {
            panel_->showWithoutActivating();
        }
    }

    void orderOut() override
    {
        if (panel_) {
            panel_->hide();
        }
    }

    void close() override
    {
        if (panel_) {
            panel_->hide();
            panel_->deleteLater();
            panel_.clear();
        }
    }

private:
    QPointer<PermissionOverlayPanel> panel_;
    foundation::Rect frame_{0, 0, PermissionOverlayContentView::width, PermissionOverlayContentView::height};
};

}  // namespace

PermissionOverlayPanel::PermissionOverlayPanel(const PermissionHostApp& hostApp, QuilloraPermissionKind permission,
                                               std::function<void()> onDismiss)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      content_(new PermissionOverlayContentViewWidget({hostApp, permission, std::move(onDismiss)}, this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(content_->size());
}

void PermissionOverlayPanel::setForm(PermissionOverlayForm form)
{
    content_->setForm(form);
    resize(content_->size());
    updateMask();
}

void PermissionOverlayPanel::showEvent(QShowEvent* event)
{
    uncomposited_ = isUncompositedX11();
    updateMask();
    QWidget::showEvent(event);
}

void PermissionOverlayPanel::hideEvent(QHideEvent* event)
{
    uncomposited_.reset();
    QWidget::hideEvent(event);
}

void PermissionOverlayPanel::resizeEvent(QResizeEvent* event)
{
    updateMask();
    QWidget::resizeEvent(event);
}

void PermissionOverlayPanel::updateMask()
{
    if (!uncomposited_.value_or(false)) {
        clearMask();
        return;
    }
    // The content keeps its size and place while the launch grows the window around it.
    const QPainterPath outline =
        MenuPainters::roundedRect(QRectF(content_->geometry()), PermissionOverlayContentView::cornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

bool PermissionOverlayPanel::event(QEvent* event)
{
    // Window systems that ignore the hints (the offscreen platform activates every window it
    // shows) may still activate the panel: the focus goes straight back, so typing never lands here.
    if (event->type() == QEvent::WindowActivate && previousFocus_ && previousFocus_ != windowHandle()) {
        previousFocus_->requestActivate();
    }
    return QWidget::event(event);
}

void PermissionOverlayPanel::showWithoutActivating()
{
    if (QWindow* focus = QGuiApplication::focusWindow(); focus != nullptr && focus != windowHandle()) {
        previousFocus_ = focus;
    }
    show();
    raise();
}

PermissionOverlayWindowFactory PermissionOverlayPanel::factory()
{
    return [](const PermissionHostApp& hostApp, QuilloraPermissionKind permission,
              std::function<void()> onDismiss) -> std::unique_ptr<PermissionOverlayWindow> {
        auto window = std::make_unique<QtPermissionOverlayWindow>(
            new PermissionOverlayPanel(hostApp, permission, std::move(onDismiss)));
        window->setFrame(window->frame(), false);
        return window;
    };
}

PermissionOverlayPanel* PermissionOverlayPanel::panel(const PermissionOverlayWindow& window)
{
    const auto* qt = dynamic_cast<const QtPermissionOverlayWindow*>(&window);
    return qt != nullptr ? qt->panel() : nullptr;
}

}  // namespace quillora
