#include "app/views/QtHostedViews.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "menubar/onboarding/PermissionReminderView.h"
#include "menubar/onboarding/WelcomeView.h"
#include "menubar/onboarding/views/PermissionReminderViewWidget.h"
#include "menubar/onboarding/views/WelcomeViewWidget.h"
#include "settings/SettingsView.h"
#include "settings/views/SettingsViewWidget.h"

namespace quillora {

namespace {

// A heading, until each view has its full widget.
QWidget* headedWidget(const QString& heading)
{
    auto* widget = new QWidget();
    widget->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    // A band at the top in the base colour, under the heading.
    auto* title = new QLabel(heading, widget);
    title->setAutoFillBackground(true);
    title->setBackgroundRole(QPalette::Base);
    title->setContentsMargins(32, 28, 32, 20);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch(1);
    return widget;
}

}  // namespace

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
