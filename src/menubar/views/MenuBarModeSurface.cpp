#include "menubar/views/MenuBarModeSurface.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "menubar/views/MenuBarPresentationObserver.h"
#include "menubar/views/MenuPainters.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

MenuBarModeSurface::MenuBarModeSurface(MenuBarDisplayMode mode, std::function<void()> onPresent, QWidget* content,
                                       QWidget* parent)
    : QWidget(parent), mode_(mode), metrics_(MenuSurfaceStyle::metrics(mode)), content_(content),
      observer_(new MenuBarPresentationObserver(std::move(onPresent), this))
{
    observer_->lower();
    if (content_ != nullptr) {
        content_->setParent(this);
        content_->raise();
    }
    layoutContent();
}

QSize MenuBarModeSurface::sizeHint() const
{
    const int width = static_cast<int>(std::lround(metrics_.width));
    const int padding = static_cast<int>(std::lround(metrics_.padding));
    const int contentWidth = width - 2 * padding;
    int contentHeight = 0;
    if (content_ != nullptr) {
        contentHeight = content_->hasHeightForWidth() ? content_->heightForWidth(contentWidth)
                                                      : content_->sizeHint().height();
    }
    return {width, std::max(0, contentHeight) + 2 * padding};
}

bool MenuBarModeSurface::event(QEvent* event)
{
    // A content whose ideal size changes asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        layoutContent();
    }
    return QWidget::event(event);
}

void MenuBarModeSurface::layoutContent()
{
    const QSize size = sizeHint();
    const int padding = static_cast<int>(std::lround(metrics_.padding));
    if (content_ != nullptr) {
        content_->setGeometry(padding, padding, size.width() - 2 * padding, size.height() - 2 * padding);
    }
    setFixedSize(size);
    observer_->setGeometry(rect());
}

void MenuBarModeSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath outline = MenuPainters::roundedRect(bounds, metrics_.cornerRadius);
    const ColorScheme scheme = colorScheme(palette());
    // With Reduce Transparency the material is the opaque window colour; otherwise the base is
    // clear over the translucent material.
    MenuPainters::paintMaterial(painter, outline, palette(),
                                platform::DesktopAppearance::shared().reduceTransparency());
    painter.fillPath(outline,
                     MenuPainters::diagonalGradient(bounds, MenuSurfaceStyle::surfaceSheen(scheme), palette()));
    painter.setClipPath(outline);
    MenuPainters::strokeRim(painter, outline,
                            MenuPainters::diagonalGradient(bounds, MenuSurfaceStyle::surfaceRim(scheme), palette()),
                            MenuSurfaceStyle::surfaceRimWidth);
}

}  // namespace quillora
