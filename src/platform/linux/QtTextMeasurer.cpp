#include "platform/linux/QtTextMeasurer.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QScreen>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace quillora::platform {

namespace {

// Qt keeps fonts in the application object; creating it is the program's business (its
// main, or a test fixture made for Qt), never a side effect of measuring.
void requireGuiApplication()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::logic_error("QtTextMeasurer: text measurement needs a QGuiApplication; the program's main "
                               "creates one before anything is measured");
    }
}

// The Qt font of `font` on a device of that many logical dots per inch (none: the primary
// screen's).
QFont qtFontAt(const Font& font, std::optional<int> deviceDotsPerInch)
{
    requireGuiApplication();
    QFont qt;
    if (font.kind == Font::Kind::named) {
        qt = QFont(QString::fromStdString(font.name));
    } else {
        // Linux has no rounded system family: the rounded design keeps the general font.
        qt = QFontDatabase::systemFont(font.design == Font::Design::monospaced ? QFontDatabase::FixedFont
                                                                               : QFontDatabase::GeneralFont);
    }
    switch (font.weight) {
    case Font::Weight::regular: qt.setWeight(QFont::Normal); break;
    case Font::Weight::medium: qt.setWeight(QFont::Medium); break;
    case Font::Weight::semibold: qt.setWeight(QFont::DemiBold); break;
    case Font::Weight::bold: qt.setWeight(QFont::Bold); break;
    }
    // Qt's point is 1/72 inch at the screen's logical resolution; ours is one logical pixel.
    const QScreen* screen = QGuiApplication::primaryScreen();
    double dotsPerInch = screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    if (deviceDotsPerInch && *deviceDotsPerInch > 0) {
        dotsPerInch = *deviceDotsPerInch;
    }
    qt.setPointSizeF(std::max(font.pointSize, 0.01) * 72.0 / dotsPerInch);
    return qt;
}

// The height of the font's bounding box from its "head" table, none without one.
std::optional<double> boundingBoxHeight(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray head = raw.fontTable("head");
    if (!raw.isValid() || head.size() < 44) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    const quint16 unitsPerEm = qFromBigEndian<quint16>(bytes + 18);
    const qint16 yMin = qFromBigEndian<qint16>(bytes + 38);
    const qint16 yMax = qFromBigEndian<qint16>(bytes + 42);
    if (unitsPerEm == 0 || yMax <= yMin) {
        return std::nullopt;
    }
    return (yMax - yMin) * raw.pixelSize() / unitsPerEm;
}

}  // namespace

QFont qtFont(const Font& font) { return qtFontAt(font, std::nullopt); }

std::optional<Font> QtTextMeasurer::findFont(std::string_view name, double pointSize)
{
    requireGuiApplication();
    const QString family = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) {
        return std::nullopt;
    }
    return Font::named(std::string(name), pointSize);
}

FontMetrics QtTextMeasurer::measureMetrics(const Font& font)
{
    const QFont qt = qtFont(font);
    const QFontMetricsF metrics(qt);
    return {metrics.ascent(), -metrics.descent(), metrics.leading(),
            boundingBoxHeight(qt).value_or(metrics.ascent() + metrics.descent())};
}

double QtTextMeasurer::measureWidth(std::string_view text, const Font& font)
{
    return QFontMetricsF(qtFontAt(font, std::nullopt))
        .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtTextMeasurer::drawText(std::string_view text, const Font& font, const Color& color, foundation::Point origin,
                              RGBABitmap& bitmap)
{
    requireGuiApplication();
    if (bitmap.width > std::numeric_limits<int>::max() || bitmap.height > std::numeric_limits<int>::max()) {
        return;
    }
    // Paints straight into the bitmap's bytes, which stay owned by the bitmap.
    QImage image(bitmap.bytes.data(), static_cast<int>(bitmap.width), static_cast<int>(bitmap.height),
                 static_cast<qsizetype>(bitmap.bytesPerRow()), QImage::Format_RGBA8888_Premultiplied);
    const QFont qt = qtFontAt(font, image.logicalDpiY());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(qt);
    painter.setPen(QColor::fromRgbF(
        static_cast<float>(std::clamp(color.red, 0.0, 1.0)), static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
        static_cast<float>(std::clamp(color.blue, 0.0, 1.0)), static_cast<float>(std::clamp(color.alpha, 0.0, 1.0))));
    const double ascent = QFontMetricsF(qt, &image).ascent();
    painter.drawText(QPointF(origin.x, origin.y + ascent),
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace quillora::platform
