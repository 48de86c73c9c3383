#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <array>
#include <utility>

namespace quillora::platform {

namespace {

const QMimeData* clipboardData()
{
    if (QGuiApplication::instance() == nullptr) {
        return nullptr;
    }
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

PasteboardImage pasteboardImage(QImage image)
{
    PasteboardImage result;
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    result.pointWidth = image.width() / ratio;
    result.pointHeight = image.height() / ratio;
    if (!image.isNull()) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        PasteboardBitmap bitmap{rgba.width(), rgba.height(), {}};
        bitmap.rgba.reserve(static_cast<size_t>(rgba.width()) * static_cast<size_t>(rgba.height()) * 4);
        for (int y = 0; y < rgba.height(); ++y) {
            const auto* row = rgba.constScanLine(y);
            bitmap.rgba.insert(bitmap.rgba.end(), row, row + static_cast<ptrdiff_t>(rgba.width()) * 4);
        }
        result.representations.push_back(std::move(bitmap));
    }
    return result;
}

constexpr std::array<std::pair<const char*, const char*>, 6> kMimeTypes{{
    {"text/plain", "public.utf8-plain-text"},
    {"image/png", "public.png"},
    {"image/jpeg", "public.jpeg"},
    {"image/tiff", "public.tiff"},
    {"image/gif", "com.compuserve.gif"},
    {"image/heic", "public.heic"},
}};

}  // namespace

QtPasteboard::QtPasteboard() = default;
QtPasteboard::~QtPasteboard() = default;

void QtPasteboard::connectIfNeeded() const
{
    if (connected_ || QGuiApplication::instance() == nullptr) {
        return;
    }
    connected_ = true;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [this] { ++changeCount_; });
}

int64_t QtPasteboard::changeCount() const
{
    connectIfNeeded();
    return changeCount_;
}

std::vector<PasteboardItem> QtPasteboard::items() const
{
    // The clipboard holds one set of formats: one item with those it can name, then one item
    // per copied local file.
    std::vector<PasteboardItem> result;
    const QMimeData* data = clipboardData();
    if (data == nullptr) {
        return result;
    }
    PasteboardItem item;
    for (const auto& [mime, uti] : kMimeTypes) {
        const QString format = QString::fromLatin1(mime);
        if (!data->hasFormat(format)) {
            continue;
        }
        const QByteArray bytes = format == QStringLiteral("text/plain") ? data->text().toUtf8() : data->data(format);
        item.emplace(uti, foundation::Bytes(bytes.begin(), bytes.end()));
    }
    if (data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret") {
        item.emplace(concealedType, foundation::Bytes{});
    }
    if (!item.empty()) {
        result.push_back(std::move(item));
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            const QByteArray bytes = url.toEncoded();
            result.push_back(PasteboardItem{{fileURLType, foundation::Bytes(bytes.begin(), bytes.end())}});
        }
    }
    return result;
}

std::vector<std::string> QtPasteboard::types() const
{
    std::vector<std::string> result;
    const QMimeData* data = clipboardData();
    if (data == nullptr) {
        return result;
    }
    for (const auto& [mime, uti] : kMimeTypes) {
        if (data->hasFormat(QString::fromLatin1(mime))) {
            result.emplace_back(uti);
        }
    }
    if (data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret") {
        result.emplace_back(concealedType);
    }
    if (!filePaths().empty()) {
        result.emplace_back(fileURLType);
    }
    return result;
}

std::optional<std::string> QtPasteboard::plainText() const
{
    const QMimeData* data = clipboardData();
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text().toStdString();
}

std::optional<PasteboardImage> QtPasteboard::image() const
{
    const QMimeData* data = clipboardData();
    if (data == nullptr || !data->hasImage()) {
        return std::nullopt;
    }
    return pasteboardImage(qvariant_cast<QImage>(data->imageData()));
}

std::vector<std::string> QtPasteboard::filePaths() const
{
    std::vector<std::string> paths;
    const QMimeData* data = clipboardData();
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

std::optional<PasteboardImage> QtPasteboard::imageOfFile(const std::string& path) const
{
    QImage image(QString::fromStdString(path));
    if (image.isNull()) {
        return std::nullopt;
    }
    return pasteboardImage(std::move(image));
}

}  // namespace quillora::platform
