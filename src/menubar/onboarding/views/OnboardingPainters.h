#pragma once

#include <QLabel>
#include <QWidget>
#include <string>
#include <string_view>

#include "menubar/onboarding/OnboardingStyle.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/RoundedFill.h"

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
    // The onboarding window's backdrop over `area` (the window's rectangle): the material, its
    // tint and base, then the wash.
    static void paintBackdrop(QPainter& painter, const QRectF& area, const QPalette& palette);
};

// A layer over part of the onboarding window that paints the window's backdrop at an opacity: a
// view under it seems to fade in as the veil's opacity falls from 1 to 0. A fade done this way
// needs no graphics effect, which would paint the view through an offscreen picture that the
// scroll areas inside it cannot share (they drew black and Qt warned that a device had two
// painters). It lets every press through and hides itself at opacity 0.
class BackdropVeil final : public QWidget {
public:
    explicit BackdropVeil(QWidget* parent);

    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double opacity_ = 0;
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
class SymbolTile final : public RoundedFill {
public:
    SymbolTile(OnboardingSymbol* symbol, double side, double radius, MenuColor tint, double opacity,
               QWidget* parent = nullptr);

    OnboardingSymbol* symbol() const { return symbol_; }

private:
    OnboardingSymbol* symbol_;
};

// The text of a string of the views' tables.
inline QString onboardingText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quillora
