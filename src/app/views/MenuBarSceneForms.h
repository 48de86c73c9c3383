#pragma once

#include <memory>

#include "app/views/QtQuilloraScenePresenter.h"

namespace quillora {

class MenuBarView;

namespace platform {
class UrlOpener;
}

// The scene's forms over the menu-bar popover: one menu-bar view, made from the scene's content
// on first use, shown by the tray item's popup where the desktop has a system tray and otherwise
// as the content of the scene's window. It must outlive the presenter it gives its forms to.
//
// Needs a QApplication. Contract: main thread only.
class MenuBarSceneForms {
public:
    // Folders open through `urlOpener`, which must outlive this.
    explicit MenuBarSceneForms(platform::UrlOpener& urlOpener);
    ~MenuBarSceneForms();
    MenuBarSceneForms(const MenuBarSceneForms&) = delete;
    MenuBarSceneForms& operator=(const MenuBarSceneForms&) = delete;

    QtQuilloraScenePresenter::Forms forms();

    // The menu-bar view, once a form was made.
    MenuBarView* view() const { return view_.get(); }

private:
    MenuBarView& viewOf(const QuilloraScene& scene);

    platform::UrlOpener& urlOpener_;
    std::unique_ptr<MenuBarView> view_;
};

}  // namespace quillora
