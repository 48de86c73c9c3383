#include "settings/views/GeneralTabWidget.h"

#include "platform/linux/QtText.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/AppUpdateManager.h"
#include "app/LaunchAtLoginService.h"
#include "menubar/views/SwitchToggle.h"
#include "settings/SettingsView.h"
#include "settings/frame/AppVersion.h"
#include "settings/tabs/GeneralTab.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

namespace {

QPushButton* button(std::string_view title)
{
    auto* pushButton = new QPushButton(platform::qtText(title));
    pushButton->setAccessibleName(platform::qtText(title));
    pushButton->setFont(SettingsTextStyles::font(SettingsTextStyle::body));
    pushButton->setAutoDefault(false);
    return pushButton;
}

// A row with a wrapping, selectable line under it.
QWidget* withLineUnder(QWidget* row, SettingsLabel* line)
{
    auto* both = new QWidget();
    auto* layout = new QVBoxLayout(both);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(row);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(line);
    return both;
}

}  // namespace

GeneralTabWidget::GeneralTabWidget(Context context)
    : SettingsTabContent(std::move(context)), launchAtLogin_(new SwitchToggle()),
      message_(new SettingsLabel({}, SettingsTextStyle::caption)),
      version_(new SettingsLabel(platform::qtText(appVersionDisplayString(view().bundle())), SettingsTextStyle::body,
                                 MenuColor::secondaryLabel)),
      whatsNew_(button(GeneralTab::whatsNewButton)), checkForUpdates_(button(GeneralTab::checkForUpdatesButton)),
      updateNote_(new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel)),
      uninstallNote_(makeSettingsCaption(QString::fromStdString(uninstallNoteText(UninstallLocations::current()))))
{
    // "General": the switch, and the status line under it when there is one.
    section(0).addRow(withLineUnder(
        new SettingsLabeledRow(platform::qtText(GeneralTab::launchAtLoginLabel), launchAtLogin_), message_));
    const std::shared_ptr<LaunchAtLoginService> service = view().services().launchAtLoginService;
    QObject::connect(launchAtLogin_, &QAbstractButton::clicked, launchAtLogin_, [service](bool checked) {
        if (service) {
            service->setEnabled(checked);
        }
    });
    if (service) {
        observe(service->state().publisher());
        observe(service->lastErrorMessage().publisher());
    }

    // "Updates".
    section(1).addRow(new SettingsLabeledRow(platform::qtText(GeneralTab::versionLabel), version_));
    section(1).addRow(new SettingsLabeledRow(platform::qtText(GeneralTab::releaseNotesLabel), whatsNew_));
    section(1).addRow(withLineUnder(
        new SettingsLabeledRow(platform::qtText(GeneralTab::softwareUpdateLabel), checkForUpdates_), updateNote_));
    if (const auto& updates = view().services().appUpdateManager) {
        observe(updates->isUpdaterReady().publisher());
    }
    SettingsView* settingsView = &view();
    QObject::connect(whatsNew_, &QPushButton::clicked, whatsNew_, [settingsView] { settingsView->showChangelog(); });
    // One task per press; each runs to its end on its own.
    QObject::connect(checkForUpdates_, &QPushButton::clicked, checkForUpdates_,
                     [settingsView] { (void)settingsView->startManualUpdateCheck(); });

    // "Uninstall".
    uninstallNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section(2).addRow(uninstallNote_);
}

void GeneralTabWidget::refresh()
{
    const std::shared_ptr<LaunchAtLoginService>& service = view().services().launchAtLoginService;
    const LaunchAtLoginRow row = service ? launchAtLoginRow(*service) : LaunchAtLoginRow{.isEnabled = false};
    {
        const QSignalBlocker blocker(launchAtLogin_);
        launchAtLogin_->setChecked(row.isOn);
    }
    launchAtLogin_->setEnabled(row.isEnabled);
    message_->setVisible(row.message.has_value());
    message_->setTextIfChanged(row.message ? QString::fromStdString(*row.message) : QString());
    message_->setColor(row.messageColor);

    const SoftwareUpdateRow updates = softwareUpdateRow(view().services().appUpdateManager.get());
    checkForUpdates_->setEnabled(updates.isEnabled);
    updateNote_->setVisible(updates.note.has_value());
    updateNote_->setTextIfChanged(QString::fromStdString(updates.note.value_or("")));
}

}  // namespace quillora
