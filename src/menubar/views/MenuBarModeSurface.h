#pragma once

#include <QWidget>
#include <functional>

#include "core/MenuBarDisplayMode.h"
#include "menubar/MenuSurfaceStyle.h"

namespace quillora {

class MenuBarPresentationObserver;

// The rounded, translucent surface the popover's content lies on. Its width, padding and corner
// radius follow the display mode; its height is the content's ideal height at the width it is
// offered, plus the padding, and follows the content. Back to front it draws the material layer
// (opaque with Reduce Transparency), a faint diagonal sheen and a gradient rim whose outer half
// is cut at the outline. A presentation observer in its background calls `onPresent` whenever
// the popover window is presented. A change of mode builds a new surface (the wrappers below).
class MenuBarModeSurface : public QWidget {
public:
    MenuBarModeSurface(MenuBarDisplayMode mode, std::function<void()> onPresent, QWidget* content,
                       QWidget* parent = nullptr);

    MenuBarDisplayMode mode() const { return mode_; }
    const MenuSurfaceMetrics& metrics() const { return metrics_; }
    QWidget* content() const { return content_; }
    MenuBarPresentationObserver* presentationObserver() const { return observer_; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutContent();

    MenuBarDisplayMode mode_;
    MenuSurfaceMetrics metrics_;
    QWidget* content_;
    MenuBarPresentationObserver* observer_;
};

// The compact menu's surface.
class MinimalMenuBarView final : public MenuBarModeSurface {
public:
    MinimalMenuBarView(std::function<void()> onPresent, QWidget* content, QWidget* parent = nullptr)
        : MenuBarModeSurface(MenuBarDisplayMode::minimal, std::move(onPresent), content, parent)
    {
    }
};

// The detailed menu's surface.
class DetailedMenuBarView final : public MenuBarModeSurface {
public:
    DetailedMenuBarView(std::function<void()> onPresent, QWidget* content, QWidget* parent = nullptr)
        : MenuBarModeSurface(MenuBarDisplayMode::detailed, std::move(onPresent), content, parent)
    {
    }
};

}  // namespace quillora
