#pragma once

#include <functional>

#include "foundation/Polymorphic.h"
#include "menubar/MenuBarStatus.h"
#include "menubar/MenuBarView.h"

namespace quillora {

// What the menu-bar content is made from: the delegate's services at the time it is made, and
// the settings action. The services live as long as the delegate.
struct MenuBarContentServices {
    MenuBarView::Services services;
    std::function<void()> onOpenSettings;
};

// The application's one scene, the menu-bar extra: a label (the status label, made from the
// services its status reads) and a content (the menu-bar view), each made afresh whenever the
// scene's form needs it.
struct QuilloraScene {
    std::function<MenuBarStatusSources()> label;
    std::function<MenuBarContentServices()> content;
};

// How the scene is shown: as a tray item with its popup where the desktop has a system tray,
// otherwise as an ordinary window.
enum class QuilloraSceneForm { trayItem, window };

// Shows the scene; the program's is Qt's, tests record it. Main thread only.
class QuilloraScenePresenter : public foundation::Polymorphic {
public:
    // Builds and shows the scene, once; returns the form chosen.
    virtual QuilloraSceneForm present(QuilloraScene scene) = 0;
};

}  // namespace quillora
