#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "menubar/MenuBarView.h"

namespace quillora {

class LineLimitedLabel;

// The colour of a tint in the palette's colour scheme.
QColor menuTintColor(MenuTint tint, const QPalette& palette);

// A symbol at a point size in its tint, centred in a frame of a fixed width (height free).
class SymbolView final : public QWidget {
public:
    SymbolView(std::string_view symbol, double pointSize, MenuTint tint, double frameWidth, QWidget* parent = nullptr);

    void setSymbol(std::string_view symbol, MenuTint tint);
    std::string_view symbol() const { return symbol_; }
    MenuTint tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string_view symbol_;
    double pointSize_;
    MenuTint tint_;
};

// A text of the views: the system font at `size` in `weight`, in a tint, at most `lines` lines
// (0 for no limit), the last one elided.
LineLimitedLabel* menuText(const QString& text, double size, QFont::Weight weight, MenuTint tint, int lines,
                           QWidget* parent = nullptr);
void setMenuTextTint(LineLimitedLabel* label, MenuTint tint);

// A button drawn as its text (and symbol, when it has one) in a tint, without bezel.
class BorderlessButton final : public QAbstractButton {
public:
    BorderlessButton(const QString& title, std::string_view symbol, double size, QFont::Weight weight, MenuTint tint,
                     QWidget* parent = nullptr);

    std::string_view symbol() const { return symbol_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string_view symbol_;
    MenuTint tint_;
};

// A title with a tinted symbol before it, as the action buttons and menu items show them.
class SystemImageLabel final : public QWidget {
public:
    SystemImageLabel(const QString& title, std::string_view symbol, double size, QWidget* parent = nullptr);

    std::string_view symbol() const { return symbol_->symbol(); }
    QString title() const;

private:
    SymbolView* symbol_;
    LineLimitedLabel* title_;
};

// A symbol as an icon of a menu item, tinted like the item's text.
QIcon menuSymbolIcon(std::string_view symbol, const QPalette& palette);

// The application icon on a translucent rounded square: the square fills the widget, the icon
// stays `side` square in its centre with its corners rounded at `innerRadius`.
class AppIconTile final : public QWidget {
public:
    AppIconTile(double side, double outerRadius, double innerRadius, double frame, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double side_;
    double outerRadius_;
    double innerRadius_;
};

// The More pull-down: a tool button whose menu holds the entries. The compact form shows only
// its symbol, without menu indicator, with the tooltip "More"; the detailed one "More" with its
// symbol. The menu is rebuilt from the entries on each update.
class MoreMenuButton final : public QToolButton {
public:
    enum class Form { compact, detailed };

    MoreMenuButton(Form form, std::function<void(const MenuEntry&)> perform, QWidget* parent = nullptr);

    void setEntries(const std::vector<MenuEntry>& entries);
    const std::vector<MenuEntry>& entries() const { return entries_; }
    Form form() const { return form_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Form form_;
    std::function<void(const MenuEntry&)> perform_;
    std::vector<MenuEntry> entries_;
};

}  // namespace quillora
