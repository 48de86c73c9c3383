#include "WidgetScreenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <unordered_map>

namespace quillora::testing {

namespace {

QImage over(const QImage& image, const QColor& background)
{
    QImage composed(image.size(), QImage::Format_ARGB32_Premultiplied);
    composed.setDevicePixelRatio(image.devicePixelRatio());
    composed.fill(background);
    QPainter painter(&composed);
    painter.drawImage(QPointF(0, 0), image);
    return composed;
}

void check(const QImage& image, QSize size, double ratio, const std::string& file)
{
    SCOPED_TRACE(file);
    saveScreenshot(image, file);
    EXPECT_EQ(image.size(), size * ratio);
    EXPECT_TRUE(isNotBlank(image)) << "blank";
}

}  // namespace

QPalette schemePalette(bool dark)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(36, 36, 38) : QColor(238, 238, 240));
    palette.setColor(QPalette::WindowText, dark ? QColor(245, 245, 245) : QColor(20, 20, 20));
    palette.setColor(QPalette::Highlight, QColor(10, 122, 255));
    return palette;
}

void saveScreenshot(const QImage& image, const std::string& name)
{
    const QString folder = QStringLiteral(QUILLORA_UI_SCREENSHOTS);
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + ".png");
}

bool isNotBlank(const QImage& image)
{
    if (image.isNull()) {
        return false;
    }
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    std::unordered_map<QRgb, qsizetype> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            ++counts[line[x]];
        }
    }
    qsizetype most = 0;
    for (const auto& [color, count] : counts) {
        most = std::max(most, count);
    }
    const qsizetype total = static_cast<qsizetype>(pixels.width()) * pixels.height();
    return (total - most) * 100 >= total;
}

std::pair<QImage, QImage> checkScreenshots(QWidget& widget, const std::string& name)
{
    const QColor background = widget.palette().color(QPalette::Window);
    const QImage single = over(widget.grab().toImage(), background);
    QImage doubled(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    doubled.setDevicePixelRatio(2);
    doubled.fill(background);
    widget.render(&doubled, QPoint(), QRegion(), QWidget::DrawChildren);
    check(single, widget.size(), 1, name + "@1x");
    check(doubled, widget.size(), 2, name + "@2x");
    return {single, doubled};
}

std::pair<QImage, QImage> checkScreenshots(const std::function<QImage(double devicePixelRatio)>& render, QSize size,
                                           const QColor& background, const std::string& name)
{
    const QImage single = over(render(1), background);
    const QImage doubled = over(render(2), background);
    check(single, size, 1, name + "@1x");
    check(doubled, size, 2, name + "@2x");
    return {single, doubled};
}

}  // namespace quillora::testing
