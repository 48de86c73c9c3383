#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "menubar/MenuBarStatusLabelView.h"

class QLabel;

namespace quillora {

class MenuBarGlyphView;

// The menu-bar label: the glyph alone in the minimal mode; in the detailed mode a row, spacing
// 4, of the glyph and the status word in its colour, with the status sentence as the tooltip.
// It redraws on each refresh of its view.
class MenuBarStatusLabelViewWidget final : public QWidget {
public:
    explicit MenuBarStatusLabelViewWidget(MenuBarStatusSources sources, QWidget* parent = nullptr);
    ~MenuBarStatusLabelViewWidget() override;

    const MenuBarStatusLabelView& view() const { return view_; }
    MenuBarGlyphView* glyph() const { return glyph_; }
    QLabel* badge() const { return badge_; }

    // The label for a square tray slot, too small for a word: the glyph, and in the detailed mode
    // a round dot in the badge's colour at its lower right. Its tooltip is the label's tooltip.
    QPixmap trayIcon(int size, double devicePixelRatio) const;
    QString trayToolTip() const;
    // Called after each redraw of the label, for a tray item that shows its tray form.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();

    MenuBarStatusLabelView view_;
    MenuBarGlyphView* glyph_;
    QLabel* badge_;
    std::function<void()> onChange_;
};

}  // namespace quillora
