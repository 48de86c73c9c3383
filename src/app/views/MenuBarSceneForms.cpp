#include "app/views/MenuBarSceneForms.h"

#include "menubar/MenuBarView.h"
#include "menubar/views/MenuBarExtra.h"
#include "menubar/views/MenuBarViewWidget.h"
#include "menubar/views/TrayItem.h"

namespace quillora {

MenuBarSceneForms::MenuBarSceneForms(platform::UrlOpener& urlOpener) : urlOpener_(urlOpener) {}

MenuBarSceneForms::~MenuBarSceneForms() = default;

MenuBarView& MenuBarSceneForms::viewOf(const QuilloraScene& scene)
{
    if (!view_) {
        MenuBarContentServices content = scene.content();
        view_ =
            std::make_unique<MenuBarView>(std::move(content.services), urlOpener_, std::move(content.onOpenSettings));
    }
    return *view_;
}

QtQuilloraScenePresenter::Forms MenuBarSceneForms::forms()
{
    return {
        .makeContent = [this](const QuilloraScene& scene) -> std::unique_ptr<QWidget> {
            return std::make_unique<MenuBarViewWidget>(viewOf(scene));
        },
        .makeTrayItem = [this](const QuilloraScene& scene) -> std::shared_ptr<void> {
            auto extra = std::make_shared<MenuBarExtra>(viewOf(scene), makeSystemTrayItem());
            // Without a tray the extra shows nothing: the scene's window takes its place.
            return extra->hasSystemTray() ? extra : nullptr;
        },
    };
}

}  // namespace quillora
