#pragma once

#include <QPointer>
#include <QRgb>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/SettingsTab.h"
#include "foundation/Subscription.h"
#include "menubar/ViewRefreshScheduler.h"
#include "overlay/ColorScheme.h"
#include "settings/views/ChangelogSheetViewWidget.h"

class QListWidget;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace quillora {

class SettingsFormSection;
class SettingsLabel;
class QuilloraAppearanceModifier;
class SettingsTabContent;
class SettingsView;

// The settings window's root widget: the sidebar under the title "Settings" beside the
// selected tab's form in a scroll area, over the window's background layers and under its
// border. The view outlives it.
//
// The first showing runs the view's on-screen steps; later showings run nothing. A tab switch
// destroys the tab's widgets and builds the new tab's.
class SettingsViewWidget final : public QWidget {
public:
    static constexpr int sidebarMinimumWidth = 176;
    static constexpr int sidebarDefaultWidth = 190;
    static constexpr int sidebarMaximumWidth = 220;

    explicit SettingsViewWidget(SettingsView& view, QWidget* parent = nullptr);
    ~SettingsViewWidget() override;

    SettingsView& view() const { return view_; }
    QListWidget* sidebar() const { return sidebar_; }
    QScrollArea* detail() const { return detail_; }
    // The tab the form shows.
    SettingsTab shownTab() const { return shownTab_; }
    // The shown tab's sections, in order, and its content (none while its cards are empty).
    const std::vector<SettingsFormSection*>& sections() const { return sections_; }
    SettingsTabContent* tabContent() const { return content_.get(); }
    // The release-notes sheet while `isShowingChangelog` holds.
    ChangelogSheetViewWidget* changelogSheet() const { return changelog_; }
    // How many refreshes ran; for tests of the refresh rule.
    int refreshCount() const { return refreshCount_; }

    // The scheme the window is drawn in: the theme's, the desktop's for System.
    ColorScheme effectiveScheme() const;
    QuilloraAppearanceModifier* appearanceModifier() const { return modifier_.get(); }

    // Asks for a refresh on the next turn of the main executor.
    void scheduleRefresh() { scheduler_.scheduleRefresh(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void buildTab(SettingsTab tab);
    void syncSidebar();
    void syncChangelogSheet();

    // What the sidebar's symbols were last drawn for.
    struct SidebarIcons {
        int row = -1;
        QRgb tint = 0;
        QRgb selectedTint = 0;
        double devicePixelRatio = 0;
        bool operator==(const SidebarIcons&) const = default;
    };

    SettingsView& view_;
    ViewRefreshScheduler scheduler_;
    QSplitter* splitter_;
    QWidget* border_ = nullptr;
    QListWidget* sidebar_;
    QScrollArea* detail_;
    SettingsTab shownTab_;
    std::vector<SettingsFormSection*> sections_;
    std::unique_ptr<SettingsTabContent> content_;
    QPointer<ChangelogSheetViewWidget> changelog_;
    std::unique_ptr<QuilloraAppearanceModifier> modifier_;
    foundation::Subscription systemSchemeSubscription_;
    int refreshCount_ = 0;
    SidebarIcons sidebarIcons_;
};

}  // namespace quillora
