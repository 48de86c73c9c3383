#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace quillora {

// A text that wraps at the width it is given and shows at most a number of lines; the last
// shown line ends in an ellipsis when text is left over (with one line the text is elided).
class LineLimitedLabel final : public QWidget {
public:
    LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setTextColor(const QColor& color);
    // A colour taken from the label's palette each time it paints, so that it follows a theme
    // change.
    using ColorForPalette = std::function<QColor(const QPalette&)>;
    void setTextColor(ColorForPalette color);
    int maximumLines() const { return maximumLines_; }

    // The lines as shown at `width`, the last one elided when the text does not fit.
    QStringList shownLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    int maximumLines_;
    std::optional<QColor> color_;
    ColorForPalette colorForPalette_;
};

}  // namespace quillora
