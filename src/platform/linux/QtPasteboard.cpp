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

// What this process offers through Qt's clipboard, told apart from Qt's stand-in for another
// program's contents by its type alone: asking the stand-in anything fetches from that program.
class OfferedMimeData final : public QMimeData {};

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
QtPasteboard::~QtPasteboard()
{
    *alive_ = false;
    loanCheck_.cancel();
    // The signal outlives this object.
    QObject::disconnect(connection_);
}

void QtPasteboard::connectIfNeeded() const
{
    if (connected_ || QGuiApplication::instance() == nullptr) {
        return;
    }
    connected_ = true;
    connection_ = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [this] {
        // The paste route's own changes count where they are made.
        if (writing_ || (pasteRoute_ && pasteRoute_->owns())) {
            return;
        }
        ++changeCount_;
        written_.clear();
        writtenOrder_.clear();
    });
}

namespace {

// The MIME formats a type is written in; an unknown type keeps its own name.
std::vector<QString> mimeFormats(std::string_view type)
{
    if (type == Pasteboard::plainTextType) {
        return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};
    }
    if (type == Pasteboard::fileURLType) {
        return {QStringLiteral("text/uri-list")};
    }
    if (type == Pasteboard::concealedType) {
        return {QStringLiteral("x-kde-passwordManagerHint")};
    }
    for (const auto& [mime, uti] : kMimeTypes) {
        if (type == uti) {
            return {QString::fromLatin1(mime)};
        }
    }
    return {QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()))};
}

}  // namespace

bool QtPasteboard::publish(const PasteboardItem& item, const std::vector<std::string>& order)
{
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    connectIfNeeded();
    auto* data = new OfferedMimeData;
    for (const std::string& type : order) {
        const foundation::Bytes& bytes = item.find(type)->second;
        QByteArray value(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        if (type == concealedType) {
            value = "secret";
        }
        for (const QString& format : mimeFormats(type)) {
            data->setData(format, value);
        }
    }
    writing_ = true;
    if (order.empty()) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        delete data;
    } else {
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }
    writing_ = false;
    ++changeCount_;
    return true;
}

bool QtPasteboard::clearContents()
{
    if (!publish({}, {})) {
        return false;
    }
    written_.clear();
    writtenOrder_.clear();
    return true;
}

bool QtPasteboard::setString(std::string_view string, std::string_view type)
{
    PasteboardItem item = written_;
    std::vector<std::string> order = writtenOrder_;
    const std::string key(type);
    if (!item.contains(key)) {
        order.push_back(key);
    }
    item[key] = foundation::Bytes(string.begin(), string.end());
    if (!publish(item, order)) {
        return false;
    }
    written_ = std::move(item);
    writtenOrder_ = std::move(order);
    return true;
}

bool QtPasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    PasteboardItem item = written_;
    std::vector<std::string> order = writtenOrder_;
    for (const PasteboardItem& added : items) {
        for (const auto& [type, bytes] : added) {
            if (type == fileURLType && item.contains(type)) {
                // One URI list names every copied file.
                foundation::Bytes& list = item[type];
                list.insert(list.end(), {'\r', '\n'});
                list.insert(list.end(), bytes.begin(), bytes.end());
            } else if (item.emplace(type, bytes).second) {
                order.push_back(type);
            }
        }
    }
    if (!publish(item, order)) {
        return false;
    }
    written_ = std::move(item);
    writtenOrder_ = std::move(order);
    return true;
}

int64_t QtPasteboard::changeCount() const
{
    connectIfNeeded();
    return changeCount_;
}

QtPasteboard::Read& QtPasteboard::current() const
{
    // Another program's copy is counted by the change signal, which needs the connection.
    connectIfNeeded();
    const auto now = std::chrono::steady_clock::now();
    if (read_.changeCount != changeCount_ || now - read_.at > std::chrono::seconds(5)) {
        read_ = Read{};
        read_.changeCount = changeCount_;
        read_.at = now;
    }
    return read_;
}

std::vector<PasteboardItem> QtPasteboard::items() const
{
    Read& read = current();
    if (read.items) {
        return *read.items;
    }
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
    read.items = result;
    return result;
}

std::vector<std::string> QtPasteboard::types() const
{
    Read& read = current();
    if (read.types) {
        return *read.types;
    }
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
    read.types = result;
    return result;
}

std::optional<std::string> QtPasteboard::plainText() const
{
    Read& read = current();
    if (!read.plainText) {
        const QMimeData* data = clipboardData();
        read.plainText = data == nullptr || !data->hasText() ? std::nullopt : std::optional(data->text().toStdString());
    }
    return *read.plainText;
}

std::optional<PasteboardImage> QtPasteboard::image() const
{
    Read& read = current();
    if (!read.image) {
        const QMimeData* data = clipboardData();
        read.image = data == nullptr || !data->hasImage()
                         ? std::nullopt
                         : std::optional(pasteboardImage(qvariant_cast<QImage>(data->imageData())));
    }
    return *read.image;
}

std::vector<std::string> QtPasteboard::filePaths() const
{
    Read& read = current();
    if (read.filePaths) {
        return *read.filePaths;
    }
    std::vector<std::string> paths;
    const QMimeData* data = clipboardData();
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths.push_back(url.toLocalFile().toStdString());
            }
        }
    }
    read.filePaths = paths;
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

X11Clipboard* QtPasteboard::pasteRoute()
{
    if (!pasteRouteTried_) {
        pasteRouteTried_ = true;
        auto route = std::make_unique<X11Clipboard>(foundation::MainExecutor::current(), [this] { checkLoan(); });
        if (route->isAvailable()) {
            pasteRoute_ = std::move(route);
        }
    }
    return pasteRoute_.get();
}

std::optional<X11Clipboard::Contents> QtPasteboard::takeContents()
{
    // Contents this process offers through Qt are here already; asking for them through the
    // server would wait for this very thread. Qt's word that it owns the clipboard lags behind
    // another program's copy that Qt has not handled yet; Qt then hands out its stand-in for
    // that program's contents, which would wait up to 5 s for an owner that does not answer.
    const QMimeData* offered =
        QGuiApplication::clipboard()->ownsClipboard() ? dynamic_cast<const OfferedMimeData*>(clipboardData()) : nullptr;
    if (offered != nullptr) {
        X11Clipboard::Contents contents;
        for (const QString& format : offered->formats()) {
            if (format.startsWith(QStringLiteral("application/x-qt"))) {
                continue;
            }
            if (format == QStringLiteral("text/plain")) {
                const X11Clipboard::Contents text = X11Clipboard::text(offered->text().toStdString());
                contents.insert(contents.end(), text.begin(), text.end());
                continue;
            }
            const QByteArray bytes = offered->data(format);
            const std::string name = format.toStdString();
            contents.push_back({name, name, 8, foundation::Bytes(bytes.begin(), bytes.end())});
        }
        return contents;
    }
    return pasteRoute_->read();
}

bool QtPasteboard::lendForPaste(std::string_view text)
{
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    connectIfNeeded();
    if (pasteRoute() == nullptr) {
        return Pasteboard::lendForPaste(text);
    }
    if (!loan_) {
        // A burst of pastes keeps the contents from before the first.
        std::optional<X11Clipboard::Contents> borrowed = takeContents();
        if (!borrowed) {
            // Their owner did not answer in time: they stay as they are, and nothing is pasted.
            return false;
        }
        loan_ = Loan{std::move(*borrowed), 0, false};
    }
    const X11Clipboard::Owning owning = pasteRoute_->own(X11Clipboard::text(text));
    if (owning != X11Clipboard::Owning::refused) {
        // Taken late or not, the clipboard holds the text in the end.
        loan_->offered = true;
    }
    if (owning != X11Clipboard::Owning::owned) {
        returnLoan();
        return false;
    }
    loan_->lentAt = foundation::MainExecutor::current().uptime();
    // A clear and a write.
    changeCount_ += 2;
    written_.clear();
    writtenOrder_.clear();
    checkLoan();
    return true;
}

void QtPasteboard::returnLoan()
{
    if (pasteRoute_ == nullptr) {
        Pasteboard::returnLoan();
        return;
    }
    loanCheck_.cancel();
    if (!loan_) {
        return;
    }
    const Loan loan = std::exchange(loan_, std::nullopt).value();
    // Another program that took the clipboard meanwhile keeps what it copied.
    if (!loan.offered || pasteRoute_->usage().lost) {
        return;
    }
    // Contents that were empty come back as a clipboard that nobody owns; the thread puts them
    // back even when it does so late.
    if (pasteRoute_->replace(loan.borrowed) != X11Clipboard::Owning::refused) {
        changeCount_ += 2;
    }
}

double QtPasteboard::restoreWait(const X11Clipboard::Usage& usage, double sinceOffer,
                                 std::optional<double> sinceLastRequest)
{
    if (!sinceLastRequest || usage.requests == 0) {
        return unrequestedSeconds - sinceOffer;
    }
    return (usage.textFetched ? fetchedQuietSeconds : afterRequestSeconds) - *sinceLastRequest;
}

void QtPasteboard::checkLoan()
{
    if (!loan_ || !loan_->offered) {
        return;
    }
    const X11Clipboard::Usage usage = pasteRoute_->usage();
    if (usage.lost) {
        loan_.reset();
        loanCheck_.cancel();
        return;
    }
    // The route reports on the monotonic clock, which need not be the executor's.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const double wait = restoreWait(usage, foundation::MainExecutor::current().uptime() - loan_->lentAt,
                                    usage.lastRequestAt ? std::optional(now - *usage.lastRequestAt) : std::nullopt);
    if (wait <= 0) {
        returnLoan();
        return;
    }
    loanCheck_.cancel();
    loanCheck_ = foundation::MainExecutor::current().runAfter(wait, [this, alive = alive_] {
        if (*alive) {
            checkLoan();
        }
    });
}

}  // namespace quillora::platform
