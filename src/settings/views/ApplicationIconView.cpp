#include "settings/views/ApplicationIconView.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/ApplicationRegistry.h"
#include "settings/views/SettingsSymbolIcon.h"

namespace quillora {
namespace {

constexpr double pickerCornerRadius = 5;

QIcon symbolIcon(std::string_view symbol) { return settingsSymbolIcon(symbol, QPalette(), true, 32); }

}  // namespace

QIcon installedApplicationIcon(platform::ApplicationRegistry& registry, std::string_view bundleIdentifier)
{
    const auto application = registry.application(bundleIdentifier);
    if (!application || !application->icon) {
        return {};
    }
    const QString name = QString::fromStdString(*application->icon);
    if (QFileInfo(name).isAbsolute()) {
        QIcon icon(name);
        return icon.availableSizes().isEmpty() && icon.pixmap(32).isNull() ? QIcon() : icon;
    }
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

QIcon applicationIcon(platform::ApplicationRegistry& registry, std::string_view bundleIdentifier)
{
    QIcon icon = installedApplicationIcon(registry, bundleIdentifier);
    return icon.isNull() ? symbolIcon("app") : icon;
}

QIcon applicationRowIcon(platform::ApplicationRegistry& registry, std::string_view bundleIdentifier)
{
    QIcon icon = installedApplicationIcon(registry, bundleIdentifier);
    if (!icon.isNull()) {
        return icon;
    }
    QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return generic.isNull() ? symbolIcon("app") : generic;
}

ApplicationIconView::ApplicationIconView(platform::ApplicationRegistry& registry, std::string bundleIdentifier,
                                         Kind kind, int side, QWidget* parent)
    : QWidget(parent), registry_(registry), bundleIdentifier_(std::move(bundleIdentifier)), kind_(kind)
{
    setFixedSize(side, side);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void ApplicationIconView::setBundleIdentifier(std::string bundleIdentifier)
{
    if (bundleIdentifier != bundleIdentifier_) {
        bundleIdentifier_ = std::move(bundleIdentifier);
        update();
    }
}

QIcon ApplicationIconView::currentIcon() const
{
    if (kind_ == Kind::row) {
        return applicationRowIcon(registry_, bundleIdentifier_);
    }
    // The symbol in this view's own colours, which follow the window's scheme.
    QIcon icon = installedApplicationIcon(registry_, bundleIdentifier_);
    return icon.isNull() ? settingsSymbolIcon("app", palette(), true, 32) : icon;
}

void ApplicationIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = rect();
    if (kind_ == Kind::picker) {
        QPainterPath clip;
        clip.addRoundedRect(frame, pickerCornerRadius, pickerCornerRadius);
        painter.setClipPath(clip);
    }
    const QIcon icon = currentIcon();
    // Stretched to the frame whatever size the icon comes in.
    const QPixmap pixmap = icon.pixmap(frame.size().toSize(), devicePixelRatioF());
    if (pixmap.isNull()) {
        return;
    }
    QSizeF drawn = QSizeF(pixmap.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

}  // namespace quillora
