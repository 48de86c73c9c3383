#include "ui/ScreenDefects.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <map>
#include <sstream>

#include "menubar/views/LineLimitedLabel.h"

namespace quillora::testing {

namespace screendefects {

double channel(double value)
{
    value /= 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

std::string text(const QString& value) { return value.toStdString(); }

std::string shortText(const QString& value)
{
    QString shown = value.simplified();
    if (shown.size() > 48) {
        shown = shown.left(47) + QChar(0x2026);
    }
    return text(shown);
}

// "QLabel "Continue"" or "EngineCard #name".
std::string widgetName(const QWidget& widget, const QString& shownText = {})
{
    std::string result = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) {
        result += " #" + text(widget.objectName());
    }
    if (!shownText.isEmpty()) {
        result += " \"" + shortText(shownText) + "\"";
    }
    return result;
}

// The part of the widget that is on screen, in the window's coordinates.
QRect shownRect(const QWidget& widget, const QWidget& window)
{
    const QRegion visible = widget.visibleRegion();
    if (visible.isEmpty()) {
        return {};
    }
    return visible.boundingRect().translated(widget.mapTo(&window, QPoint(0, 0)));
}

// The pixels of a rectangle in window coordinates, in the picture's pixels.
QImage pixelsOf(const QImage& picture, const QRect& rect)
{
    const double ratio = picture.devicePixelRatio();
    const QRect pixels(static_cast<int>(std::floor(rect.x() * ratio)), static_cast<int>(std::floor(rect.y() * ratio)),
                       static_cast<int>(std::ceil(rect.width() * ratio)),
                       static_cast<int>(std::ceil(rect.height() * ratio)));
    return picture.copy(pixels.intersected(picture.rect())).convertToFormat(QImage::Format_RGB32);
}

QColor mostCommonColour(const QImage& pixels)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            ++counts[line[x] | 0xff000000U];
        }
    }
    QRgb most = 0xff000000U;
    int mostCount = -1;
    for (const auto& [colour, count] : counts) {
        if (count > mostCount) {
            most = colour;
            mostCount = count;
        }
    }
    return QColor::fromRgb(most);
}

// The colour of the pixels that stand out most from `background`: a text's or a symbol's ink.
QColor strongestInk(const QImage& pixels, const QColor& background)
{
    QColor ink = background;
    double best = 1;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor colour = QColor::fromRgb(line[x]);
            const double ratio = contrastRatio(colour, background);
            if (ratio > best) {
                best = ratio;
                ink = colour;
            }
        }
    }
    return ink;
}

std::string colourText(const QColor& colour) { return text(colour.name()); }

std::string ratioText(double ratio)
{
    std::ostringstream out;
    out.precision(2);
    out << std::fixed << ratio << ":1";
    return out.str();
}

// The text a widget shows as its main text, if it is one that shows text.
QString shownText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->pixmap().isNull() ? label->text() : QString();
    }
    if (const auto* label = dynamic_cast<const LineLimitedLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget)) {
        return tool->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : tool->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        return combo->currentText();
    }
    return {};
}

void checkCut(QWidget& widget, const QString& shown, std::vector<ScreenDefect>& defects)
{
    const auto cut = [&](const std::string& what) {
        defects.push_back({ScreenDefect::Kind::cutText, widgetName(widget, shown), what});
    };
    const QSize size = widget.size();
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(size.width());
            if (needed > size.height() + 1) {
                cut("wraps to " + std::to_string(needed) + " px but is " + std::to_string(size.height()) + " px high");
            }
        } else if (label->sizeHint().width() > size.width() + 1) {
            cut("needs " + std::to_string(label->sizeHint().width()) + " px but is " + std::to_string(size.width()) +
                " px wide");
        } else if (label->minimumSizeHint().height() > size.height() + 1) {
            cut("needs " + std::to_string(label->minimumSizeHint().height()) + " px of height but has " +
                std::to_string(size.height()));
        }
        return;
    }
    if (auto* label = dynamic_cast<LineLimitedLabel*>(&widget)) {
        const QStringList lines = label->shownLines(size.width());
        const QChar ellipsis(0x2026);
        if (!lines.isEmpty() && lines.back().endsWith(ellipsis) && !label->text().trimmed().endsWith(ellipsis)) {
            cut("shortened with an ellipsis at " + std::to_string(size.width()) + " px");
        } else if (label->heightForWidth(size.width()) > size.height() + 1) {
            cut("needs " + std::to_string(label->heightForWidth(size.width())) + " px of height but has " +
                std::to_string(size.height()));
        }
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const int iconRoom = combo->itemIcon(combo->currentIndex()).isNull() ? 0 : combo->iconSize().width() + 4;
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + iconRoom;
        if (needed > field.width() + 1) {
            cut("needs " + std::to_string(needed) + " px but its field is " + std::to_string(field.width()) + " px");
        }
        return;
    }
    if (qobject_cast<QAbstractButton*>(&widget) != nullptr && widget.sizeHint().width() > size.width() + 1) {
        cut("needs " + std::to_string(widget.sizeHint().width()) + " px but is " + std::to_string(size.width()) +
            " px wide");
    }
}

// A text widget that its containers show only in part, where none of them scrolls that way.
void checkClipped(QWidget& widget, const QWidget& window, const QString& shown, std::vector<ScreenDefect>& defects)
{
    const QRect visible = widget.visibleRegion().boundingRect();
    const QRect whole = widget.rect();
    bool scrollsAcross = false;
    bool scrollsDown = false;
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &window;
         parent = parent->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent)) {
            // A scroll bar that is turned off does not let the user see the rest.
            const QScrollBar* across = area->horizontalScrollBar();
            const QScrollBar* down = area->verticalScrollBar();
            scrollsAcross = scrollsAcross || (across->isVisibleTo(area) && across->maximum() > 0);
            scrollsDown = scrollsDown || (down->isVisibleTo(area) && down->maximum() > 0);
        }
    }
    if (!scrollsAcross && visible.width() + 1 < whole.width()) {
        defects.push_back({ScreenDefect::Kind::cutText, widgetName(widget, shown),
                           "only " + std::to_string(visible.width()) + " of its " + std::to_string(whole.width()) +
                               " px are shown across"});
    } else if (!scrollsDown && visible.height() + 1 < whole.height()) {
        defects.push_back({ScreenDefect::Kind::cutText, widgetName(widget, shown),
                           "only " + std::to_string(visible.height()) + " of its " + std::to_string(whole.height()) +
                               " px are shown down"});
    }
}

void checkTabs(QTabBar& bar, std::vector<ScreenDefect>& defects)
{
    for (int index = 0; index < bar.count(); ++index) {
        const int needed = bar.fontMetrics().horizontalAdvance(bar.tabText(index)) +
                           bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
        if (bar.isTabVisible(index) && bar.tabRect(index).width() + 1 < needed) {
            defects.push_back(
                {ScreenDefect::Kind::cutText, widgetName(bar, bar.tabText(index)),
                 "tab needs " + std::to_string(needed) + " px but has " + std::to_string(bar.tabRect(index).width())});
        }
    }
}

// The colour a symbol icon shows over `background`: its most opaque pixels composited over it;
// none for an icon of several colours (artwork).
std::optional<QColor> symbolInk(const QAbstractButton& button, const QColor& background)
{
    const QImage image =
        button.icon()
            .pixmap(button.iconSize(), button.devicePixelRatioF(), button.isEnabled() ? QIcon::Normal : QIcon::Disabled)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            strongest = std::max(strongest, qAlpha(line[x]));
        }
    }
    if (strongest < 32) {
        return std::nullopt;
    }
    double sums[3] = {0, 0, 0};
    double squares[3] = {0, 0, 0};
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) * 10 < strongest * 8) {
                continue;
            }
            const double alpha = qAlpha(line[x]) / 255.0;
            const double values[3] = {qRed(line[x]) * alpha + background.red() * (1 - alpha),
                                      qGreen(line[x]) * alpha + background.green() * (1 - alpha),
                                      qBlue(line[x]) * alpha + background.blue() * (1 - alpha)};
            for (int c = 0; c < 3; ++c) {
                sums[c] += values[c];
                squares[c] += values[c] * values[c];
            }
            ++count;
        }
    }
    if (count < 4) {
        return std::nullopt;
    }
    for (int c = 0; c < 3; ++c) {
        const double mean = sums[c] / count;
        if (squares[c] / count - mean * mean > 40.0 * 40.0) {
            return std::nullopt;
        }
    }
    return QColor(static_cast<int>(sums[0] / count), static_cast<int>(sums[1] / count),
                  static_cast<int>(sums[2] / count));
}

void add(std::vector<std::pair<QString, const QWidget*>>& texts, const QString& value, const QWidget& widget)
{
    if (!value.trimmed().isEmpty()) {
        texts.emplace_back(value, &widget);
    }
}

void addMenu(std::vector<std::pair<QString, const QWidget*>>& texts, const QMenu& menu, const QWidget& owner)
{
    for (const QAction* action : menu.actions()) {
        add(texts, action->text(), owner);
        add(texts, action->toolTip() == action->text() ? QString() : action->toolTip(), owner);
        if (action->menu() != nullptr) {
            addMenu(texts, *action->menu(), owner);
        }
    }
}

QString plain(const QString& value)
{
    return Qt::mightBeRichText(value) ? QTextDocumentFragment::fromHtml(value).toPlainText() : value;
}

}  // namespace screendefects

using namespace screendefects;

std::string_view name(ScreenDefect::Kind kind)
{
    switch (kind) {
    case ScreenDefect::Kind::allBlack: return "all black";
    case ScreenDefect::Kind::cutText: return "cut text";
    case ScreenDefect::Kind::lowContrast: return "low contrast";
    case ScreenDefect::Kind::platformWord: return "platform word";
    }
    return {};
}

std::string describe(const std::vector<ScreenDefect>& defects)
{
    std::string result;
    for (const ScreenDefect& defect : defects) {
        result += "  " + std::string(name(defect.kind)) + ": " + defect.where + ": " + defect.what + "\n";
    }
    return result;
}

const std::vector<std::string>& foreignPlatformWords()
{
    // The Mac's places, settings and key glyphs ("\u2318" Command, "\u2325" Option, "\u21e7" Shift,
    // "\u2303" Control).
    static const std::vector<std::string> words{
        "menu bar",
        "Input Monitoring",
        "Screen Recording",
        "Bundle ID",
        "Bundle Identifier",
        "popover",
        "pasteboard",
        "Finder",
        "Keychain",
        "System Settings",
        "System Preferences",
        "Dock",
        "macOS",
        "Mac",
        "Safari",
        "Xcode",
        "Spotlight",
        "Touch Bar",
        "Command key",
        "Option key",
        "Cmd",
        "\u2318",
        "\u2325",
        "\u21e7",
        "\u2303",
    };
    return words;
}

std::vector<std::string> foreignPlatformWordsIn(std::string_view value)
{
    const QString haystack = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    std::vector<std::string> found;
    for (const std::string& word : foreignPlatformWords()) {
        const QString needle = QString::fromStdString(word);
        const bool glyph = needle.size() == 1 && !needle.front().isLetter();
        const QRegularExpression pattern(
            glyph ? QRegularExpression::escape(needle) : "\\b" + QRegularExpression::escape(needle) + "\\b",
            glyph ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(haystack).hasMatch()) {
            found.push_back(word);
        }
    }
    return found;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QImage windowPicture(QWidget& window)
{
    // The backing store's own picture: what the widgets painted, at the device pixel ratio. (The
    // offscreen platform's screen grab misreads a scaled window.)
    QBackingStore* store = window.backingStore();
    const auto* painted = store != nullptr ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (painted == nullptr) {
        return window.grab().toImage();
    }
    QImage picture = painted->copy();
    picture.setDevicePixelRatio(window.devicePixelRatioF());
    return picture;
}

std::vector<ScreenDefect> visualDefects(QWidget& window, const QImage& picture)
{
    std::vector<ScreenDefect> defects;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // A dialog or a popup of the window is a window of its own, with a picture of its own.
        if (widget->window() != &window || !widget->isVisibleTo(&window)) {
            continue;
        }
        const QRect shown = shownRect(*widget, window);
        if (shown.width() < 2 || shown.height() < 2) {
            continue;
        }
        const QImage pixels = pixelsOf(picture, shown);
        if (shown.width() >= 24 && shown.height() >= 24) {
            qsizetype black = 0;
            for (int y = 0; y < pixels.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
                for (int x = 0; x < pixels.width(); ++x) {
                    black += std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) <= 16 ? 1 : 0;
                }
            }
            if (black * 10 >= static_cast<qsizetype>(pixels.width()) * pixels.height() * 9) {
                defects.push_back({ScreenDefect::Kind::allBlack, widgetName(*widget),
                                   std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " at " +
                                       std::to_string(shown.x()) + "," + std::to_string(shown.y())});
                continue;
            }
        }
        if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            checkTabs(*bar, defects);
            continue;
        }
        const QString shownWords = shownText(*widget);
        if (!shownWords.trimmed().isEmpty()) {
            checkCut(*widget, shownWords, defects);
            checkClipped(*widget, window, shownWords, defects);
            // A text scrolled half out of view shows too little of itself to be judged.
            const bool wholeInView = shown.height() * 5 >= widget->height() * 4;
            if (widget->isEnabled() && wholeInView) {
                const QColor background = mostCommonColour(pixels);
                const QColor ink = strongestInk(pixels, background);
                const double ratio = contrastRatio(ink, background);
                if (ratio < minimumTextContrast) {
                    defects.push_back(
                        {ScreenDefect::Kind::lowContrast, widgetName(*widget, shownWords),
                         "text " + colourText(ink) + " on " + colourText(background) + " is " + ratioText(ratio)});
                }
            }
        }
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const auto* tool = qobject_cast<QToolButton*>(widget);
        if (button != nullptr && button->isEnabled() && !button->icon().isNull() &&
            !(tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonTextOnly)) {
            const QColor background = mostCommonColour(pixels);
            if (const std::optional<QColor> ink = symbolInk(*button, background)) {
                const double ratio = contrastRatio(*ink, background);
                if (ratio < minimumSymbolContrast) {
                    defects.push_back(
                        {ScreenDefect::Kind::lowContrast, widgetName(*button, button->text()),
                         "symbol " + colourText(*ink) + " on " + colourText(background) + " is " + ratioText(ratio)});
                }
            }
        }
    }
    return defects;
}

std::vector<ScreenDefect> wordDefects(QWidget& window)
{
    std::vector<std::pair<QString, const QWidget*>> texts;
    add(texts, window.windowTitle(), window);
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (const QWidget* widget : widgets) {
        if (widget != &window && (widget->window() != &window || !widget->isVisibleTo(&window))) {
            continue;
        }
        add(texts, widget->toolTip(), *widget);
        add(texts, widget->accessibleName(), *widget);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(texts, plain(label->text()), *widget);
        } else if (const auto* lines = dynamic_cast<const LineLimitedLabel*>(widget)) {
            add(texts, lines->text(), *widget);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(texts, button->text(), *widget);
            if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool != nullptr && tool->menu()) {
                addMenu(texts, *tool->menu(), *widget);
            }
            if (const auto* push = qobject_cast<const QPushButton*>(widget); push != nullptr && push->menu()) {
                addMenu(texts, *push->menu(), *widget);
            }
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            add(texts, edit->placeholderText(), *widget);
            add(texts, edit->text(), *widget);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int index = 0; index < combo->count(); ++index) {
                add(texts, combo->itemText(index), *widget);
            }
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int index = 0; index < tabs->count(); ++index) {
                add(texts, tabs->tabText(index), *widget);
                add(texts, tabs->tabToolTip(index), *widget);
            }
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                add(texts, view->model()->index(row, 0).data().toString(), *widget);
                add(texts, view->model()->index(row, 0).data(Qt::ToolTipRole).toString(), *widget);
            }
        } else if (const auto* document = qobject_cast<const QTextEdit*>(widget)) {
            add(texts, document->toPlainText(), *widget);
            add(texts, document->placeholderText(), *widget);
        } else if (const auto* plainEdit = qobject_cast<const QPlainTextEdit*>(widget)) {
            add(texts, plainEdit->toPlainText(), *widget);
            add(texts, plainEdit->placeholderText(), *widget);
        }
        for (const QAction* action : widget->actions()) {
            add(texts, action->text(), *widget);
        }
    }
    std::vector<ScreenDefect> defects;
    std::vector<std::string> reported;
    for (const auto& [value, widget] : texts) {
        for (const std::string& word : foreignPlatformWordsIn(value.toStdString())) {
            const std::string where = widgetName(*widget, value);
            const std::string key = where + word;
            if (std::find(reported.begin(), reported.end(), key) == reported.end()) {
                reported.push_back(key);
                defects.push_back({ScreenDefect::Kind::platformWord, where, "\"" + word + "\""});
            }
        }
    }
    return defects;
}

}  // namespace quillora::testing
