#include "settings/views/GeneralTabWidget.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/LaunchAtLoginService.h"
#include "menubar/views/SwitchToggle.h"
#include "settings/SettingsView.h"
#include "settings/frame/AppVersion.h"
#include "settings/tabs/GeneralTab.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QPushButton* button(std::string_view title)
{
    auto* pushButton = new QPushButton(qt(title));
    pushButton->setAccessibleName(qt(title));
    pushButton->setFont(SettingsTextStyles::font(SettingsTextStyle::body));
    pushButton->setAutoDefault(false);
    return pushButton;
}

}  // namespace

GeneralTabWidget::GeneralTabWidget(Context context)
    : SettingsTabContent(std::move(context)), launchAtLogin_(new SwitchToggle()),
      message_(new SettingsLabel({}, SettingsTextStyle::caption)),
      version_(new SettingsLabel(qt(appVersionDisplayString(view().bundle())), SettingsTextStyle::body,
                                 MenuColor::secondaryLabel)),
      whatsNew_(button(GeneralTab::whatsNewButton)), checkForUpdates_(button(GeneralTab::checkForUpdatesButton)),
      uninstallNote_(makeSettingsCaption(QString::fromStdString(uninstallNoteText(UninstallLocations::current()))))
{
    // "General": the switch, and the status line under it when there is one.
    auto* launchRow = new QWidget();
    auto* launchLayout = new QVBoxLayout(launchRow);
    launchLayout->setContentsMargins(0, 0, 0, 0);
    launchLayout->setSpacing(4);
    launchLayout->addWidget(new SettingsLabeledRow(qt(GeneralTab::launchAtLoginLabel), launchAtLogin_));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    launchLayout->addWidget(message_);
    section(0).addRow(launchRow);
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
    section(1).addRow(new SettingsLabeledRow(qt(GeneralTab::versionLabel), version_));
    section(1).addRow(new SettingsLabeledRow(qt(GeneralTab::releaseNotesLabel), whatsNew_));
    section(1).addRow(new SettingsLabeledRow(qt(GeneralTab::softwareUpdateLabel), checkForUpdates_));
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
}

}  // namespace quillora
