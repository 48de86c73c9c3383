#pragma once

#include <QLabel>
#include <QWidget>
#include <string>
#include <string_view>

#include "menubar/onboarding/OnboardingStyle.h"
#include "menubar/views/MenuColors.h"

class QPainter;
class QRectF;

namespace quillora {

// The drawing steps of the onboarding pages, over the menu-bar views' kit.
struct OnboardingPainters {
    // A card of `look` filling `rect`: shadow, material, sheen, accent bar, outline.
    static void paintCard(QPainter& painter, const QRectF& rect, const OnboardingCardLook& look,
                          const QPalette& palette);
    // The room around a card that its shadow needs.
    static QMargins cardShadowRoom();
};

// A text of the onboarding pages in the system font at a size and weight, in one of the views'
// named colours resolved from the palette, so that it follows the appearance. `wrap` lets it take
// as many lines as the width asks for, never cut.
class OnboardingText final : public QLabel {
public:
    OnboardingText(const QString& text, double size, QFont::Weight weight, MenuColor color, bool wrap,
                   QWidget* parent = nullptr);

    void setColor(MenuColor color, double opacity = 1);
    MenuColor color() const { return color_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    MenuColor color_;
    double opacity_ = 1;
    bool applying_ = false;
};

// A symbol of the views at a point size in a named colour, centred in its square.
class OnboardingSymbol final : public QWidget {
public:
    OnboardingSymbol(std::string_view symbol, double pointSize, MenuColor color, QWidget* parent = nullptr);

    void setSymbol(std::string_view symbol);
    void setColor(MenuColor color, double opacity = 1);
    const std::string& symbol() const { return symbol_; }
    MenuColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    double pointSize_;
    MenuColor color_;
    double opacity_ = 1;
};

// A rounded tile in a named colour at an opacity with a symbol centred on it.
class SymbolTile final : public QWidget {
public:
    SymbolTile(OnboardingSymbol* symbol, double side, double radius, MenuColor tint, double opacity,
               QWidget* parent = nullptr);

    OnboardingSymbol* symbol() const { return symbol_; }
    void setTint(MenuColor tint, double opacity);
    MenuColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingSymbol* symbol_;
    double radius_;
    MenuColor tint_;
    double opacity_;
};

// The text of a string of the views' tables.
inline QString onboardingText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quillora
