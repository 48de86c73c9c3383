#include "app/views/QtHostedViews.h"

#include <QWidget>

#include "menubar/onboarding/PermissionReminderView.h"
#include "menubar/onboarding/WelcomeView.h"
#include "menubar/onboarding/views/PermissionReminderViewWidget.h"
#include "menubar/onboarding/views/WelcomeViewWidget.h"
#include "settings/SettingsView.h"
#include "settings/views/SettingsViewWidget.h"

namespace quillora {

QWidget* QtHostedViews::makeWidget(platform::HostedView& view)
{
    if (auto* settings = dynamic_cast<SettingsView*>(&view)) {
        return new SettingsViewWidget(*settings);
    }
    if (auto* welcome = dynamic_cast<WelcomeView*>(&view)) {
        return new WelcomeViewWidget(*welcome);
    }
    if (auto* reminder = dynamic_cast<PermissionReminderView*>(&view)) {
        return new PermissionReminderViewWidget(*reminder);
    }
    return new QWidget();
}

}  // namespace quillora
