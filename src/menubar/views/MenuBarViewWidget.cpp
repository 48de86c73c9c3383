#include "menubar/views/MenuBarViewWidget.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/SuggestionSettingsModel.h"
#include "menubar/MenuBarView.h"
#include "menubar/views/MenuBarModeSurface.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuContentWidgets.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "settings/frame/SettingsWindowDecoration.h"

namespace quillora {

namespace {

// The desktop's palette, or the settings window's palette of the other scheme when the
// appearance theme asks for it, so the popover and the windows look alike.
QPalette themedPalette(QuilloraAppearanceTheme theme)
{
    const QPalette desktop = QApplication::palette();
    const ColorScheme wanted = effectiveColorScheme(theme, colorScheme(desktop));
    return wanted == colorScheme(desktop) ? desktop : MenuColors::palette(wanted);
}

}  // namespace

MenuBarViewWidget::MenuBarViewWidget(MenuBarView& view, QWidget* parent) : QWidget(parent), view_(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, [this] { view_.quitApplication(); });
    view_.setOnRefresh([this] {
        if (isVisible()) {
            refresh();
        } else {
            stale_ = true;
        }
    });
    applyAppearance();
    buildSurface(view_.displayMode());
}

MenuBarViewWidget::~MenuBarViewWidget() { view_.setOnRefresh(nullptr); }

QWidget* MenuBarViewWidget::content() const { return surface_ != nullptr ? surface_->content() : nullptr; }

void MenuBarViewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_) {
        refresh();
    }
}

void MenuBarViewWidget::refresh()
{
    stale_ = false;
    ++refreshCount_;
    applyAppearance();
    const MenuBarDisplayMode mode = view_.displayMode();
    if (surface_ == nullptr || surface_->mode() != mode) {
        buildSurface(mode);
        return;
    }
    if (auto* compact = dynamic_cast<CompactMenuContentWidget*>(content())) {
        compact->refresh();
    } else if (auto* detailed = dynamic_cast<DetailedMenuContentWidget*>(content())) {
        detailed->refresh();
    }
}

void MenuBarViewWidget::buildSurface(MenuBarDisplayMode mode)
{
    delete surface_;
    const auto onPresent = [this] { view_.refreshOnPresent(); };
    if (mode == MenuBarDisplayMode::detailed) {
        surface_ = new DetailedMenuBarView(onPresent, new DetailedMenuContentWidget(view_), this);
    } else {
        surface_ = new MinimalMenuBarView(onPresent, new CompactMenuContentWidget(view_), this);
    }
    layout()->addWidget(surface_);
    surface_->setVisible(true);
}

void MenuBarViewWidget::applyAppearance()
{
    const QPalette wanted = themedPalette(view_.sources().suggestionSettings.appearanceTheme.value());
    if (wanted != palette()) {
        setPalette(wanted);
    }
}

}  // namespace quillora
