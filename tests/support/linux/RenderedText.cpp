#include "support/linux/RenderedText.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <filesystem>

namespace quillora::testing {

namespace {

constexpr const char* dejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

std::optional<std::string> textRecognitionProblem(const std::filesystem::path& dataFolder)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(dejaVuSansFile, error)) {
        return std::string("the DejaVu Sans font (fonts-dejavu-core) is not installed");
    }
    if (!std::filesystem::is_regular_file(dataFolder / "eng.traineddata", error)) {
        return "the English Tesseract data (tesseract-ocr-eng) is not in " + dataFolder.string();
    }
    return std::nullopt;
}

platform::RGBABitmap renderedText(const std::vector<std::string>& lines, int pixelSize, int width, int height)
{
    static const int fontId = QFontDatabase::addApplicationFont(dejaVuSansFile);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(families.isEmpty() ? QString("DejaVu Sans") : families.front());
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        const int lineHeight = pixelSize * 3 / 2;
        for (size_t index = 0; index < lines.size(); ++index) {
            painter.drawText(pixelSize, pixelSize + lineHeight * (static_cast<int>(index) + 1),
                             QString::fromStdString(lines[index]));
        }
    }
    platform::RGBABitmap bitmap = *platform::RGBABitmap::make(width, height);
    for (int y = 0; y < height; ++y) {
        std::copy_n(image.constScanLine(y), static_cast<size_t>(bitmap.bytesPerRow()), bitmap.pixel(0, y));
    }
    return bitmap;
}

}  // namespace quillora::testing
