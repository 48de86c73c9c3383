#pragma once

#include <QWidget>

#include "core/MenuBarDisplayMode.h"

namespace quillora {

class MenuBarModeSurface;
class MenuBarView;

// The popover's body: the compact or the detailed content, by the display mode, on its
// surface, in the palette of the appearance theme. Every presentation of its window refreshes
// the grants. A refresh of the view updates the content in place, or builds a new surface when
// the mode changed; while the widget is not visible a refresh only marks it stale, and it runs
// when the widget is shown again. Ctrl+Q in it quits. Main thread only; the view must outlive it.
class MenuBarViewWidget final : public QWidget {
public:
    explicit MenuBarViewWidget(MenuBarView& view, QWidget* parent = nullptr);
    ~MenuBarViewWidget() override;

    MenuBarModeSurface* surface() const { return surface_; }
    // The compact or detailed content widget on the surface.
    QWidget* content() const;
    // How many times the content was rebuilt or updated since the widget was made.
    int refreshCount() const { return refreshCount_; }
    bool isStale() const { return stale_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void buildSurface(MenuBarDisplayMode mode);
    void applyAppearance();

    MenuBarView& view_;
    MenuBarModeSurface* surface_ = nullptr;
    int refreshCount_ = 0;
    bool stale_ = false;
};

}  // namespace quillora
