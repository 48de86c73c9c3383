#include "app/views/QtQuilloraScenePresenter.h"

#include <QSystemTrayIcon>

#include "app/views/QuilloraSceneWindow.h"
#include "menubar/views/MenuBarStatusLabelViewWidget.h"

namespace quillora {

QtQuilloraScenePresenter::QtQuilloraScenePresenter(Forms forms) : forms_(std::move(forms)) {}

QtQuilloraScenePresenter::~QtQuilloraScenePresenter() = default;

QuilloraSceneForm QtQuilloraScenePresenter::present(QuilloraScene scene)
{
    scene_ = std::move(scene);
    const bool hasSystemTray = forms_.hasSystemTray ? forms_.hasSystemTray() : QSystemTrayIcon::isSystemTrayAvailable();
    if (hasSystemTray && forms_.makeTrayItem) {
        trayItem_ = forms_.makeTrayItem(scene_);
        if (trayItem_) {
            return QuilloraSceneForm::trayItem;
        }
    }
    window_ = std::make_unique<QuilloraSceneWindow>(std::make_unique<MenuBarStatusLabelViewWidget>(scene_.label()),
                                                    forms_.makeContent(scene_));
    window_->show();
    return QuilloraSceneForm::window;
}

}  // namespace quillora
