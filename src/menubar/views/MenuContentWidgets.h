#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "menubar/MenuBarView.h"

class QLabel;
class QVBoxLayout;

namespace quillora {

class BorderlessButton;
class LineLimitedLabel;
class MenuSectionCard;
class MenuToggleRow;
class MoreMenuButton;
class PermissionRowWidget;
class ScreenContextPermissionNotice;
class SwitchToggle;
class SymbolView;

// A card of the compact menu: its row of items on the ultra-thin material (or a fill) in a
// rounded rectangle with a rim.
class CompactMenuCard final : public QWidget {
public:
    enum class Style { status, plain, permission };

    CompactMenuCard(Style style, QWidget* parent = nullptr);
    Style style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
};

// The row of the application the user was just using: "scope", the name over a caption, and a
// switch bound to the view's current-application binding.
class CurrentApplicationRow final : public QWidget {
public:
    CurrentApplicationRow(const MenuBarView& view, double iconPointSize, double iconFrameWidth,
                          QWidget* parent = nullptr);

    void apply(const MenuCurrentAppCard& card);
    SwitchToggle* toggle() const { return toggle_; }
    LineLimitedLabel* name() const { return name_; }
    LineLimitedLabel* caption() const { return caption_; }

private:
    const MenuBarView& view_;
    FocusedApplicationIdentity application_;
    LineLimitedLabel* name_;
    LineLimitedLabel* caption_;
    SwitchToggle* toggle_;
};

// The keyring notice: its symbol and title over why the history waits, and its action (the
// desktop then asks the user to unlock or create the keyring).
class KeyringNoticeRow final : public QWidget {
public:
    KeyringNoticeRow(const MenuBarView& view, double titleSize, QWidget* parent = nullptr);

    void apply(const KeyringNotice& notice);
    LineLimitedLabel* title() const { return title_; }
    LineLimitedLabel* detail() const { return detail_; }
    BorderlessButton* action() const { return action_; }

private:
    LineLimitedLabel* title_;
    LineLimitedLabel* detail_;
    BorderlessButton* action_;
};

// The kind's symbol over "READY" or "FAILED" and the detail, as the compact status card and the
// timing card show it.
class MenuStatusRowWidget final : public QWidget {
public:
    // `detailSize` is the detail's font size: 10 in the compact card, 11 in the timing card.
    MenuStatusRowWidget(double detailSize, QWidget* parent = nullptr);

    void apply(const MenuStatusRow& row);
    SymbolView* symbol() const { return symbol_; }
    LineLimitedLabel* title() const { return title_; }
    LineLimitedLabel* heading() const { return heading_; }
    LineLimitedLabel* detail() const { return detail_; }

private:
    double detailSize_;
    SymbolView* symbol_;
    LineLimitedLabel* title_;
    LineLimitedLabel* heading_;
    LineLimitedLabel* detail_;
};

// The status row and, when there is one, the latest suggestion's timings.
class AutocompleteTimingCardWidget final : public QWidget {
public:
    explicit AutocompleteTimingCardWidget(QWidget* parent = nullptr);

    void apply(const AutocompleteTimingCard& card);
    MenuStatusRowWidget* statusRow() const { return status_; }
    LineLimitedLabel* summary() const { return summary_; }

private:
    MenuStatusRowWidget* status_;
    LineLimitedLabel* summary_;
};

// The global switch's card content: symbol, title over detail, switch.
class AutocompleteSwitchRow final : public QWidget {
public:
    AutocompleteSwitchRow(const MenuBarView& view, double symbolSize, double symbolFrame, double titleSize,
                          QWidget* parent = nullptr);

    void apply(const MenuAutocompleteCard& card);
    SymbolView* symbol() const { return symbol_; }
    LineLimitedLabel* title() const { return title_; }
    LineLimitedLabel* detail() const { return detail_; }
    SwitchToggle* toggle() const { return toggle_; }

private:
    const MenuBarView& view_;
    SymbolView* symbol_;
    LineLimitedLabel* title_;
    LineLimitedLabel* detail_;
    SwitchToggle* toggle_;
};

// The compact menu: header with the More menu, status card, Autocomplete card, the current-app
// card, the permission card and the keyring card when present, 8 apart. Updated in place on each refresh.
class CompactMenuContentWidget final : public QWidget {
public:
    explicit CompactMenuContentWidget(const MenuBarView& view, QWidget* parent = nullptr);

    void refresh();
    MoreMenuButton* moreMenu() const { return more_; }
    MenuStatusRowWidget* status() const { return status_; }
    AutocompleteSwitchRow* autocomplete() const { return autocomplete_; }
    CompactMenuCard* currentAppCard() const { return currentAppCard_; }
    CurrentApplicationRow* currentApp() const { return currentApp_; }
    CompactMenuCard* permissionCard() const { return permissionCard_; }
    LineLimitedLabel* permissionName() const { return permissionName_; }
    BorderlessButton* grantButton() const { return grant_; }
    CompactMenuCard* keyringCard() const { return keyringCard_; }
    KeyringNoticeRow* keyring() const { return keyring_; }

private:
    const MenuBarView& view_;
    std::optional<QuilloraPermissionKind> shownPermission_;
    MoreMenuButton* more_;
    MenuStatusRowWidget* status_;
    AutocompleteSwitchRow* autocomplete_;
    CompactMenuCard* currentAppCard_;
    CurrentApplicationRow* currentApp_;
    CompactMenuCard* permissionCard_;
    LineLimitedLabel* permissionName_;
    BorderlessButton* grant_;
    CompactMenuCard* keyringCard_;
    KeyringNoticeRow* keyring_;
};

// The detailed menu: header with the badge, Autocomplete card, timing card, current-app card,
// switches card, permission card, keyring card and footer, 12 apart. Updated in place on each refresh; the
// permission rows keep their identity, and their measured Grant frames, while the card stays.
class DetailedMenuContentWidget final : public QWidget {
public:
    explicit DetailedMenuContentWidget(const MenuBarView& view, QWidget* parent = nullptr);

    void refresh();
    QLabel* badge() const { return badge_; }
    AutocompleteSwitchRow* autocomplete() const { return autocomplete_; }
    AutocompleteTimingCardWidget* timing() const { return timing_; }
    MenuSectionCard* currentAppCard() const { return currentAppCard_; }
    CurrentApplicationRow* currentApp() const { return currentApp_; }
    const std::array<MenuToggleRow*, 6>& switches() const { return switches_; }
    ScreenContextPermissionNotice* notice() const { return notice_; }
    MenuSectionCard* permissionCard() const { return permissionCard_; }
    // The rows of the permission card while it is shown, in order; none otherwise.
    std::vector<PermissionRowWidget*> permissionRows() const;
    BorderlessButton* settingsButton() const { return settings_; }
    MoreMenuButton* moreMenu() const { return more_; }
    MenuSectionCard* keyringCard() const { return keyringCard_; }
    KeyringNoticeRow* keyring() const { return keyring_; }

private:
    // The badge's word in the colour of its role, taken from this widget's palette now.
    void colourBadge();

    const MenuBarView& view_;
    QLabel* badge_;
    MenuBarStatusColorRole badgeColor_ = MenuBarStatusColorRole::secondary;
    AutocompleteSwitchRow* autocomplete_;
    AutocompleteTimingCardWidget* timing_;
    MenuSectionCard* currentAppCard_;
    CurrentApplicationRow* currentApp_;
    std::array<MenuToggleRow*, 6> switches_{};
    ScreenContextPermissionNotice* notice_;
    MenuSectionCard* permissionCard_;
    QVBoxLayout* permissionStack_;
    std::vector<PermissionRowWidget*> permissionRows_;
    KeyringNoticeRow* keyring_;
    MenuSectionCard* keyringCard_;
    BorderlessButton* settings_;
    MoreMenuButton* more_;
};

}  // namespace quillora
