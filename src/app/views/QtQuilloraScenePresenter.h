#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "app/composition/QuilloraScene.h"

namespace quillora {

class QuilloraSceneWindow;

// Shows the scene with Qt: the tray item where the desktop has a system tray and a tray form is
// given, otherwise the scene's window, shown at once. It keeps what it made alive.
//
// Needs a QApplication. Contract: main thread only.
class QtQuilloraScenePresenter final : public QuilloraScenePresenter {
public:
    struct Forms {
        // Makes the menu-bar content's widget from the scene's content.
        std::function<std::unique_ptr<QWidget>(const QuilloraScene&)> makeContent;
        // Makes the tray item with its popup from the scene; none, or a null item (the tray
        // refused it), gives the window form.
        std::function<std::shared_ptr<void>(const QuilloraScene&)> makeTrayItem = nullptr;
        // Whether the desktop has a system tray; Qt's answer when not given.
        std::function<bool()> hasSystemTray = nullptr;
    };

    explicit QtQuilloraScenePresenter(Forms forms);
    ~QtQuilloraScenePresenter() override;

    QuilloraSceneForm present(QuilloraScene scene) override;

    // The scene's window, when that is the form shown.
    QuilloraSceneWindow* window() const { return window_.get(); }

private:
    Forms forms_;
    QuilloraScene scene_;
    std::shared_ptr<void> trayItem_;
    std::unique_ptr<QuilloraSceneWindow> window_;
};

}  // namespace quillora
