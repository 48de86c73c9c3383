#include "menubar/views/MenuSymbols.h"

#include <QIcon>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cmath>

namespace quillora {

namespace {

using enum SymbolShape;

constexpr std::array<SymbolEntry, 64> kSymbols{{
    {"accessibility", "preferences-desktop-accessibility-symbolic", circle},
    {"app", "application-x-executable-symbolic", dot},
    {"arrow.clockwise", "view-refresh-symbolic", circle},
    {"arrow.counterclockwise", "edit-undo-symbolic", circle},
    {"arrow.down.circle", "folder-download-symbolic", circle},
    {"arrow.forward", "go-next-symbolic", dot},
    {"chart.bar", "x-office-spreadsheet-symbolic", dot},
    {"checkmark", "object-select-symbolic", checkMark},
    {"checkmark.circle.fill", "emblem-ok-symbolic", checkMark},
    {"checkmark.seal", "emblem-default-symbolic", checkMark},
    {"checkmark.seal.fill", "emblem-default-symbolic", checkMark},
    {"checkmark.shield", "security-high-symbolic", checkMark},
    {"chevron.left", "go-previous-symbolic", dot},
    {"chevron.right", "go-next-symbolic", dot},
    {"circle", "radio-symbolic", circle},
    {"clock", "document-open-recent-symbolic", circle},
    {"cpu", "computer-symbolic", dot},
    {"cursorarrow.motionlines", "input-mouse-symbolic", dot},
    {"doc.on.clipboard", "edit-paste-symbolic", dot},
    {"doc.on.doc", "edit-copy-symbolic", dot},
    {"ellipsis.circle", "view-more-symbolic", circle},
    {"envelope", "mail-unread-symbolic", dot},
    {"envelope.badge", "mail-message-new-symbolic", dot},
    {"exclamationmark.shield.fill", "security-low-symbolic", dot},
    {"exclamationmark.triangle", "dialog-warning-symbolic", dot},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic", dot},
    {"folder", "folder-symbolic", dot},
    {"folder.badge.plus", "folder-new-symbolic", dot},
    {"gauge.with.dots.needle.0percent", "power-profile-power-saver-symbolic", circle},
    {"gearshape", "emblem-system-symbolic", circle},
    {"hand.draw", "input-touchpad-symbolic", dot},
    {"hourglass", "content-loading-symbolic", circle},
    {"info.circle.fill", "dialog-information-symbolic", circle},
    {"keyboard", "input-keyboard-symbolic", dot},
    {"keyboard.badge.ellipsis", "preferences-desktop-keyboard-shortcuts-symbolic", dot},
    {"keyboard.fill", "input-keyboard-symbolic", dot},
    {"leaf", "battery-good-symbolic", dot},
    {"line.3.horizontal", "open-menu-symbolic", dot},
    {"lock", "changes-prevent-symbolic", dot},
    {"lock.shield", "channel-secure-symbolic", checkMark},
    {"moon.zzz", "weather-clear-night-symbolic", circle},
    {"paintpalette", "preferences-color-symbolic", circle},
    {"pencil", "document-edit-symbolic", dot},
    {"pencil.and.outline", "document-edit-symbolic", dot},
    {"person.text.rectangle", "avatar-default-symbolic", circle},
    {"plus.circle", "list-add-symbolic", circle},
    {"power", "system-shutdown-symbolic", circle},
    {"questionmark.circle", "dialog-question-symbolic", circle},
    {"rectangle.dashed.badge.record", "media-record-symbolic", dot},
    {"rectangle.on.rectangle", "view-dual-symbolic", dot},
    {"scope", "find-location-symbolic", circle},
    {"slider.horizontal.3", "preferences-system-symbolic", dot},
    {"sparkle.magnifyingglass", "system-search-symbolic", circle},
    {"sparkles", "starred-symbolic", dot},
    {"square.and.arrow.down", "document-save-symbolic", dot},
    {"square.grid.2x2", "view-grid-symbolic", dot},
    {"star.fill", "starred-symbolic", dot},
    {"text.book.closed", "accessories-dictionary-symbolic", dot},
    {"text.cursor", "insert-text-symbolic", dot},
    {"waveform.path.ecg", "preferences-system-details-symbolic", dot},
    {"xmark", "window-close-symbolic", cross},
    {"xmark.circle", "window-close-symbolic", cross},
    {"xmark.circle.fill", "window-close-symbolic", cross},
    {"xmark.octagon.fill", "dialog-error-symbolic", cross},
}};

// The theme is looked up in the desktop's theme first, Adwaita after it, in the icon folders
// of the XDG data directories (platforms without a desktop theme, such as the offscreen one,
// search Qt's resources only).
void ensureIconTheme()
{
    static const bool set = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(
                 QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
            if (!paths.contains(folder)) {
                paths << folder;
            }
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor")) {
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        }
        if (QIcon::themeName().isEmpty()) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        return true;
    }();
    (void)set;
}

QImage tinted(const QImage& source, const QColor& tint)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), image.size()), tint);
    return image;
}

}  // namespace

std::span<const SymbolEntry> MenuSymbols::table() { return kSymbols; }

const SymbolEntry* MenuSymbols::find(std::string_view symbol)
{
    const auto entry =
        std::find_if(kSymbols.begin(), kSymbols.end(), [symbol](const SymbolEntry& e) { return e.symbol == symbol; });
    return entry != kSymbols.end() ? &*entry : nullptr;
}

QImage MenuSymbols::image(std::string_view symbol, double pointSize, const QColor& tint, double devicePixelRatio)
{
    ensureIconTheme();
    const int pixels = std::max(1, static_cast<int>(std::lround(pointSize * devicePixelRatio)));
    const SymbolEntry* entry = find(symbol);
    if (entry != nullptr) {
        const QIcon icon =
            QIcon::fromTheme(QString::fromUtf8(entry->iconName.data(), static_cast<qsizetype>(entry->iconName.size())));
        if (!icon.isNull()) {
            const QPixmap pixmap = icon.pixmap(QSize(pixels, pixels));
            if (!pixmap.isNull()) {
                QImage image = tinted(
                    pixmap.toImage().scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation), tint);
                image.setDevicePixelRatio(devicePixelRatio);
                return image;
            }
        }
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    paintShape(painter, QRectF(0, 0, pointSize, pointSize), entry != nullptr ? entry->fallback : dot, tint);
    return image;
}

void MenuSymbols::paint(QPainter& painter, const QRectF& rect, std::string_view symbol, double pointSize,
                        const QColor& tint)
{
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage symbolImage = image(symbol, pointSize, tint, ratio);
    const QRectF target(rect.center().x() - pointSize / 2, rect.center().y() - pointSize / 2, pointSize, pointSize);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, symbolImage);
    painter.restore();
}

void MenuSymbols::paintShape(QPainter& painter, const QRectF& rect, SymbolShape shape, const QColor& tint)
{
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const QRectF inner = box.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(tint, std::max(1.0, side * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (shape) {
    case checkMark: {
        QPainterPath path(QPointF(inner.left(), inner.center().y()));
        path.lineTo(inner.left() + inner.width() * 0.38, inner.bottom() - inner.height() * 0.12);
        path.lineTo(inner.right(), inner.top() + inner.height() * 0.12);
        painter.setPen(pen);
        painter.drawPath(path);
        break;
    }
    case cross:
        painter.setPen(pen);
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    case circle:
        painter.setPen(pen);
        painter.drawEllipse(inner);
        break;
    case dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(
            QRectF(box.center().x() - side * 0.3, box.center().y() - side * 0.3, side * 0.6, side * 0.6));
        break;
    }
    painter.restore();
}

}  // namespace quillora
