#include "app/views/QtHostedViews.h"

#include <QWidget>

#include "menubar/guidance/PermissionGuidanceController.h"
#include "menubar/onboarding/PermissionReminderView.h"
#include "menubar/onboarding/WelcomeView.h"
#include "menubar/onboarding/views/PermissionReminderViewWidget.h"
#include "menubar/onboarding/views/WelcomeViewWidget.h"
#include "settings/SettingsView.h"
#include "settings/views/DownloadableModelCatalogWidget.h"
#include "settings/views/QuilloraAppearanceModifier.h"
#include "settings/views/SettingsViewWidget.h"

namespace quillora {

EngineCatalogViewFactory QtHostedViews::engineCatalogue(platform::UrlOpener* opener)
{
    return [opener](const EngineCatalogPanelFields& fields, const std::shared_ptr<ModelDownloadManager>& downloads) {
        DownloadableModelCatalogView view{.modelDownloadManager = downloads,
                                          .rowStyle = ModelCatalogRowStyle::compact,
                                          .maximumListHeight = EngineCatalogPanelFields::maximumListHeight,
                                          .showsFolderActions = EngineCatalogPanelFields::showsFolderActions,
                                          .selectedModelFilename = fields.selectedModelFilename,
                                          .onRefreshModels = fields.onRefreshModels,
                                          .runtimeModel = fields.runtimeModel};
        return static_cast<QWidget*>(new DownloadableModelCatalogWidget(std::move(view), opener));
    };
}

QWidget* QtHostedViews::makeWidget(platform::HostedView& view)
{
    if (auto* settings = dynamic_cast<SettingsView*>(&view)) {
        return new SettingsViewWidget(*settings);
    }
    if (auto* welcome = dynamic_cast<WelcomeView*>(&view)) {
        const std::shared_ptr<PermissionGuidanceController>& guidance =
            welcome->services().permissionGuidanceController;
        platform::UrlOpener* opener = guidance ? &guidance->urlOpener() : nullptr;
        return new WelcomeViewWidget(
            *welcome, {.makeCatalogView = engineCatalogue(opener), .applyAppearance = &attachQuilloraAppearance});
    }
    if (auto* reminder = dynamic_cast<PermissionReminderView*>(&view)) {
        auto* widget = new PermissionReminderViewWidget(*reminder);
        // The reminder follows the appearance theme like the other windows.
        if (reminder->suggestionSettings()) {
            attachQuilloraAppearance(*widget, *reminder->suggestionSettings());
        }
        return widget;
    }
    return new QWidget();
}

}  // namespace quillora
