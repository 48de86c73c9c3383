#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// A push button of the onboarding pages and the reminder: the prominent bordered style (the
// accent colour as its fill, white label) or the default style (a light bezel), at the large or
// the regular control size. Its label is the title with an optional symbol before or after it,
// centred in whatever width the button is given; it reads its title, then its symbol.
class OnboardingButton : public QAbstractButton {
public:
    enum class Style { prominent, standard };
    enum class ControlSize { large, regular };
    enum class SymbolPlacement { leading, trailing };

    OnboardingButton(const QString& title, std::optional<std::string> symbol, SymbolPlacement placement, Style style,
                     ControlSize size, QWidget* parent = nullptr);

    QString title() const { return text(); }
    const std::optional<std::string>& symbol() const { return symbol_; }
    Style buttonStyle() const { return style_; }
    ControlSize controlSize() const { return size_; }
    // The rectangles of the title and the symbol inside the button as drawn now.
    QRectF titleRect() const;
    std::optional<QRectF> symbolRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height() const;
    double symbolSize() const;
    double contentWidth() const;

    std::optional<std::string> symbol_;
    SymbolPlacement placement_;
    Style style_;
    ControlSize size_;
};

}  // namespace quillora
