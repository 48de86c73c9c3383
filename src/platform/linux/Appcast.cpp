#include "platform/linux/Appcast.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillora::platform::appcast {

namespace {

constexpr std::string_view sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

std::string text(QStringView view) { return view.toString().toStdString(); }

// Whether the element or attribute is the update framework's `name`, by its namespace or, in a
// feed that forgot to declare it, by its prefix.
bool isSparkle(QStringView namespaceUri, QStringView qualifiedName, std::string_view name)
{
    const std::string qualified = text(qualifiedName);
    return (text(namespaceUri) == sparkleNamespace && qualified.ends_with(":" + std::string(name))) ||
           qualified == "sparkle:" + std::string(name);
}

std::optional<std::string> sparkleAttribute(const QXmlStreamAttributes& attributes, std::string_view name)
{
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (isSparkle(attribute.namespaceUri(), attribute.qualifiedName(), name)) {
            return text(attribute.value());
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parseLength(const std::string& value)
{
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return length;
}

std::string trimmed(const std::string& value)
{
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<AppcastItem> parse(const foundation::Bytes& document)
{
    QXmlStreamReader reader(
        QByteArray(reinterpret_cast<const char*>(document.data()), static_cast<qsizetype>(document.size())));
    std::vector<AppcastItem> items;
    std::optional<AppcastItem> item;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // No document type: its entities could expand without bound.
            throw AppcastParseError("the update feed declares a document type");
        }
        if (token == QXmlStreamReader::StartElement) {
            const std::string name = text(reader.name());
            if (!sawRoot) {
                if (name != "rss") {
                    throw AppcastParseError("the update feed is not an RSS document");
                }
                sawRoot = true;
            } else if (name == "item" && reader.namespaceUri().isEmpty()) {
                item.emplace();
            } else if (item && name == "enclosure" && reader.namespaceUri().isEmpty()) {
                const QXmlStreamAttributes attributes = reader.attributes();
                item->enclosureURL = trimmed(text(attributes.value("url")));
                if (attributes.hasAttribute("length")) {
                    item->length = parseLength(trimmed(text(attributes.value("length"))));
                }
                item->edSignature = sparkleAttribute(attributes, "edSignature");
                if (const auto version = sparkleAttribute(attributes, "version"); version && item->version.empty()) {
                    item->version = trimmed(*version);
                }
                if (const auto shortVersion = sparkleAttribute(attributes, "shortVersionString");
                    shortVersion && item->shortVersionString.empty()) {
                    item->shortVersionString = trimmed(*shortVersion);
                }
                if (const auto os = sparkleAttribute(attributes, "os")) {
                    item->os = trimmed(*os);
                }
            } else if (item && isSparkle(reader.namespaceUri(), reader.qualifiedName(), "version")) {
                item->version = trimmed(text(reader.readElementText()));
            } else if (item && isSparkle(reader.namespaceUri(), reader.qualifiedName(), "shortVersionString")) {
                item->shortVersionString = trimmed(text(reader.readElementText()));
            } else if (item && isSparkle(reader.namespaceUri(), reader.qualifiedName(), "os")) {
                item->os = trimmed(text(reader.readElementText()));
            } else if (item && name == "title" && reader.namespaceUri().isEmpty()) {
                item->title = trimmed(text(reader.readElementText()));
            }
        } else if (token == QXmlStreamReader::EndElement && text(reader.name()) == "item" && item) {
            if (!item->version.empty() && !item->enclosureURL.empty()) {
                if (item->shortVersionString.empty()) {
                    item->shortVersionString = item->version;
                }
                items.push_back(std::move(*item));
            }
            item.reset();
        }
    }
    if (reader.hasError() || !sawRoot) {
        throw AppcastParseError("the update feed is not well-formed XML");
    }
    return items;
}

namespace {

// The runs of a version text: digits, or anything else.
std::vector<std::string_view> runs(std::string_view version)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= version.size(); ++i) {
        const auto isDigit = [&](std::size_t at) { return std::isdigit(static_cast<unsigned char>(version[at])) != 0; };
        if (i == version.size() || isDigit(i) != isDigit(i - 1)) {
            result.push_back(version.substr(start, i - start));
            start = i;
        }
    }
    return result;
}

std::strong_ordering compareNumbers(std::string_view left, std::string_view right)
{
    // Any length of digits: without leading zeros, the longer number is the larger.
    left.remove_prefix(std::min(left.find_first_not_of('0'), left.size()));
    right.remove_prefix(std::min(right.find_first_not_of('0'), right.size()));
    if (left.size() != right.size()) {
        return left.size() <=> right.size();
    }
    return left.compare(right) <=> 0;
}

}  // namespace

std::strong_ordering compareVersions(std::string_view left, std::string_view right)
{
    const std::vector<std::string_view> leftRuns = runs(left);
    const std::vector<std::string_view> rightRuns = runs(right);
    for (std::size_t i = 0; i < std::min(leftRuns.size(), rightRuns.size()); ++i) {
        const bool leftDigits = std::isdigit(static_cast<unsigned char>(leftRuns[i].front())) != 0;
        const bool rightDigits = std::isdigit(static_cast<unsigned char>(rightRuns[i].front())) != 0;
        // UTF-8 orders by code points when compared as unsigned bytes, as string_view does.
        const std::strong_ordering order = leftDigits && rightDigits ? compareNumbers(leftRuns[i], rightRuns[i])
                                                                     : leftRuns[i].compare(rightRuns[i]) <=> 0;
        if (order != 0) {
            return order;
        }
    }
    return leftRuns.size() <=> rightRuns.size();
}

std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view currentVersion)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        if (item.os && *item.os != "linux") {
            continue;
        }
        if (compareVersions(item.version, currentVersion) <= 0) {
            continue;
        }
        if (!newest || compareVersions(item.version, newest->version) > 0) {
            newest = item;
        }
    }
    return newest;
}

}  // namespace quillora::platform::appcast
