#include "menubar/views/MenuContentWidgets.h"

#include "platform/linux/QtText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/SuggestionSettingsModel.h"
#include "menubar/PermissionPresentation.h"
#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuRows.h"
#include "menubar/views/MenuSectionCard.h"
#include "menubar/views/MenuViewParts.h"
#include "menubar/views/PaletteFollower.h"
#include "menubar/views/SwitchToggle.h"

namespace quillora {

namespace {

QHBoxLayout* hstack(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* vstack(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A card's content spans the card, so that trailing switches and buttons reach its edge.
void fillWidth(QWidget* widget) { widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }

// A widget holding a layout, for a card's content.
QWidget* holder(QLayout* layout)
{
    auto* widget = new QWidget;
    widget->setLayout(layout);
    fillWidth(widget);
    return widget;
}

}  // namespace

// --- CompactMenuCard ------------------------------------------------------------------------

CompactMenuCard::CompactMenuCard(Style style, QWidget* parent) : QWidget(parent), style_(style)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CompactMenuCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const bool permission = style_ == Style::permission;
    const QPainterPath outline = MenuPainters::roundedRect(area, permission ? 12 : 14);
    QColor rim;
    if (permission) {
        painter.fillPath(outline, MenuColors::color(MenuColor::orange, palette(), 0.1));
        rim = MenuColors::color(MenuColor::orange, palette(), 0.22);
    } else {
        // The ultra-thin material whatever Reduce Transparency says.
        MenuPainters::paintMaterial(painter, outline, palette(), false);
        rim = style_ == Style::status
                  ? MenuColors::color(MenuNamedColor::white, palette(), MenuColors::opacity(palette(), 0.34, 0.16))
                  : MenuColors::color(MenuColor::separator, palette(), 0.18);
    }
    MenuPainters::strokeRim(painter, outline, rim, 0.7);
}

// --- CurrentApplicationRow ------------------------------------------------------------------

CurrentApplicationRow::CurrentApplicationRow(const MenuBarView& view, double iconPointSize, double iconFrameWidth,
                                             QWidget* parent)
    : QWidget(parent), view_(view), name_(menuText({}, 12, QFont::DemiBold, MenuTint::primary, 1, this)),
      caption_(menuText({}, 10, QFont::Normal, MenuTint::secondary, 0, this)), toggle_(new SwitchToggle(this))
{
    fillWidth(this);
    auto* row = hstack(this, 10);
    row->addWidget(new SymbolView("scope", iconPointSize, MenuTint::accent, iconFrameWidth, this));
    auto* texts = vstack(1);
    texts->addWidget(name_);
    texts->addWidget(caption_);
    row->addLayout(texts, 1);
    row->addStretch(0);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    connect(toggle_, &SwitchToggle::clicked, this, [this](bool checked) {
        view_.setCurrentApplicationBinding(application_, checked);
        toggle_->setChecked(view_.currentApplicationBinding(application_));
    });
}

void CurrentApplicationRow::apply(const MenuCurrentAppCard& card)
{
    application_ = card.application;
    name_->setText(QString::fromStdString(card.application.applicationName));
    caption_->setText(card.note ? QString::fromStdString(*card.note) : platform::qtText(card.caption));
    caption_->setToolTip(card.note ? QString::fromStdString(*card.note) : QString());
    toggle_->setAccessibleName(QString::fromStdString(card.application.applicationName));
    toggle_->setChecked(card.isOn);
}

// --- MenuStatusRowWidget --------------------------------------------------------------------

MenuStatusRowWidget::MenuStatusRowWidget(double detailSize, QWidget* parent)
    : QWidget(parent), detailSize_(detailSize), symbol_(new SymbolView("power", 13, MenuTint::secondary, 18, this)),
      title_(menuText({}, 12, QFont::Bold, MenuTint::primary, 0, this)),
      heading_(menuText(QStringLiteral("Loaded"), detailSize, QFont::Medium, MenuTint::secondary, 1, this)),
      detail_(menuText({}, detailSize, QFont::Normal, MenuTint::secondary, 3, this))
{
    auto* row = hstack(this, 8);
    row->addWidget(symbol_);
    auto* texts = vstack(1);
    texts->addWidget(title_);
    texts->addWidget(heading_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addStretch(0);
}

void MenuStatusRowWidget::apply(const MenuStatusRow& row)
{
    symbol_->setSymbol(row.symbol, row.tint);
    title_->setText(platform::qtText(row.title));
    heading_->setVisible(row.detailHeading.has_value());
    detail_->setVisible(row.detail.has_value());
    if (row.detail) {
        // The limit changes with the kind: a new label for a new limit.
        if (detail_->maximumLines() != row.detail->maximumLines) {
            auto* replacement = menuText({}, detailSize_, QFont::Normal, MenuTint::secondary, row.detail->maximumLines);
            delete layout()->itemAt(1)->layout()->replaceWidget(detail_, replacement);
            delete detail_;
            detail_ = replacement;
        }
        detail_->setText(QString::fromStdString(row.detail->text));
        detail_->setToolTip(QString::fromStdString(row.detail->toolTip));
    }
}

// --- AutocompleteTimingCardWidget -----------------------------------------------------------

AutocompleteTimingCardWidget::AutocompleteTimingCardWidget(QWidget* parent)
    : QWidget(parent), status_(new MenuStatusRowWidget(11, this)),
      summary_(menuText({}, 10, QFont::Normal, MenuTint::secondary, AutocompleteTimingCard::summaryMaximumLines, this))
{
    fillWidth(this);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    summary_->setFont(MenuPainters::font(monospaced, 10, QFont::Normal));
    auto* stack = vstack(8);
    setLayout(stack);
    stack->addWidget(status_);
    stack->addWidget(summary_);
}

void AutocompleteTimingCardWidget::apply(const AutocompleteTimingCard& card)
{
    status_->apply(card.status);
    summary_->setVisible(card.summary.has_value());
    if (card.summary) {
        summary_->setText(QString::fromStdString(*card.summary));
    }
    summary_->setAccessibleName(platform::qtText(AutocompleteTimingCard::summaryAccessibleName));
}

// --- AutocompleteSwitchRow ------------------------------------------------------------------

AutocompleteSwitchRow::AutocompleteSwitchRow(const MenuBarView& view, double symbolSize, double symbolFrame,
                                             double titleSize, QWidget* parent)
    : QWidget(parent), view_(view),
      symbol_(new SymbolView("sparkles", symbolSize, MenuTint::accent, symbolFrame, this)),
      title_(menuText({}, titleSize, QFont::DemiBold, MenuTint::primary, 0, this)),
      detail_(menuText({}, 10, QFont::Normal, MenuTint::secondary, 1, this)), toggle_(new SwitchToggle(this))
{
    fillWidth(this);
    auto* row = hstack(this, 10);
    row->addWidget(symbol_);
    auto* texts = vstack(1);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addStretch(0);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    toggle_->setAccessibleName(QStringLiteral("Autocomplete"));
    connect(toggle_, &SwitchToggle::clicked, this, [this](bool checked) {
        view_.setGloballyEnabled(checked);
        toggle_->setChecked(view_.sources().suggestionSettings.isGloballyEnabled.value());
    });
}

void AutocompleteSwitchRow::apply(const MenuAutocompleteCard& card)
{
    symbol_->setSymbol(card.symbol, card.tint);
    title_->setText(platform::qtText(card.title));
    detail_->setText(QString::fromStdString(card.detail));
    toggle_->setChecked(card.isOn);
}

// --- KeyringNoticeRow ----------------------------------------------------------------------

KeyringNoticeRow::KeyringNoticeRow(const MenuBarView& view, double titleSize, QWidget* parent)
    : QWidget(parent), title_(menuText({}, titleSize, QFont::DemiBold, MenuTint::primary, 1)),
      detail_(menuText({}, 10, QFont::Normal, MenuTint::secondary, 0)),
      action_(new BorderlessButton({}, {}, 11, QFont::DemiBold, MenuTint::accent))
{
    fillWidth(this);
    auto* row = hstack(this, 8);
    row->addWidget(new SymbolView(KeyringNotice::symbol, 12, MenuTint::orange, 18), 0, Qt::AlignTop);
    auto* texts = vstack(2);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    texts->addWidget(action_, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    connect(action_, &BorderlessButton::clicked, this, [&view] { view.openKeyring(); });
}

void KeyringNoticeRow::apply(const KeyringNotice& notice)
{
    title_->setText(platform::qtText(notice.title));
    detail_->setText(platform::qtText(notice.detail));
    action_->setVisible(notice.action.has_value());
    action_->setText(platform::qtText(notice.action.value_or(std::string_view())));
    action_->setEnabled(notice.isActionEnabled);
    action_->updateGeometry();
}

// --- CompactMenuContentWidget ---------------------------------------------------------------

CompactMenuContentWidget::CompactMenuContentWidget(const MenuBarView& view, QWidget* parent)
    : QWidget(parent), view_(view), more_(new MoreMenuButton(MoreMenuButton::Form::compact,
                                                             [this](const MenuEntry& entry) { view_.perform(entry); })),
      status_(new MenuStatusRowWidget(10)), autocomplete_(new AutocompleteSwitchRow(view, 13, 18, 12)),
      currentAppCard_(new CompactMenuCard(CompactMenuCard::Style::plain)),
      currentApp_(new CurrentApplicationRow(view, 13, 18)),
      permissionCard_(new CompactMenuCard(CompactMenuCard::Style::permission)),
      permissionName_(menuText({}, 11, QFont::Medium, MenuTint::primary, 1)),
      grant_(new BorderlessButton(platform::qtText(CompactMenuPresentation::grantTitle), {}, 11, QFont::DemiBold,
                                  MenuTint::accent)),
      keyringCard_(new CompactMenuCard(CompactMenuCard::Style::permission)), keyring_(new KeyringNoticeRow(view, 11))
{
    using Presentation = CompactMenuPresentation;
    auto* sections = new QVBoxLayout(this);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(8);

    auto* header = new QWidget;
    auto* headerRow = hstack(header, 10);
    headerRow->addWidget(new AppIconTile(26, 12, 7, 38));
    auto* titles = vstack(1);
    titles->addWidget(menuText(platform::qtText(Presentation::title), 15, QFont::DemiBold, MenuTint::primary, 0));
    titles->addWidget(menuText(platform::qtText(Presentation::subtitle), 10, QFont::Normal, MenuTint::secondary, 1));
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(more_, 0, Qt::AlignVCenter);
    sections->addWidget(header);

    const auto card = [&](CompactMenuCard::Style style, CompactMenuCard* existing, QWidget* content) {
        CompactMenuCard* target = existing != nullptr ? existing : new CompactMenuCard(style);
        auto* layout = new QHBoxLayout(target);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(content);
        sections->addWidget(target);
        return target;
    };
    card(CompactMenuCard::Style::status, nullptr, status_);
    card(CompactMenuCard::Style::plain, nullptr, autocomplete_);
    card(CompactMenuCard::Style::plain, currentAppCard_, currentApp_);

    auto* permissionRow = new QHBoxLayout(permissionCard_);
    permissionRow->setContentsMargins(10, 8, 10, 8);
    permissionRow->setSpacing(8);
    permissionRow->addWidget(new SymbolView(Presentation::permissionSymbol, 12, MenuTint::orange, 18));
    permissionRow->addWidget(permissionName_, 1, Qt::AlignVCenter);
    permissionRow->addWidget(grant_, 0, Qt::AlignVCenter);
    sections->addWidget(permissionCard_);
    connect(grant_, &BorderlessButton::clicked, this, [this] {
        if (shownPermission_) {
            view_.requestPermissionGuidance(*shownPermission_, std::nullopt);
        }
    });
    auto* keyringRow = new QHBoxLayout(keyringCard_);
    keyringRow->setContentsMargins(10, 8, 10, 8);
    keyringRow->addWidget(keyring_);
    sections->addWidget(keyringCard_);
    refresh();
}

void CompactMenuContentWidget::refresh()
{
    const CompactMenuPresentation content = view_.compactMenuContent();
    more_->setEntries(content.moreMenu);
    status_->apply(content.status);
    autocomplete_->apply(content.autocomplete);
    currentAppCard_->setVisible(content.currentApp.has_value());
    if (content.currentApp) {
        currentApp_->apply(*content.currentApp);
    }
    shownPermission_ = content.missingPermission;
    permissionCard_->setVisible(shownPermission_.has_value());
    if (shownPermission_) {
        permissionName_->setText(platform::qtText(permissionPresentation(*shownPermission_).title));
    }
    keyringCard_->setVisible(content.keyring.has_value());
    if (content.keyring) {
        keyring_->apply(*content.keyring);
    }
}

// --- DetailedMenuContentWidget --------------------------------------------------------------

DetailedMenuContentWidget::DetailedMenuContentWidget(const MenuBarView& view, QWidget* parent)
    : QWidget(parent), view_(view), badge_(new QLabel), autocomplete_(new AutocompleteSwitchRow(view, 15, 22, 13)),
      timing_(new AutocompleteTimingCardWidget), currentApp_(new CurrentApplicationRow(view, 14, 20)),
      notice_(new ScreenContextPermissionNotice(
          [this] { view_.requestPermissionGuidance(QuilloraPermissionKind::screenRecording, std::nullopt); })),
      permissionStack_(vstack(8)), keyring_(new KeyringNoticeRow(view, 12)),
      keyringCard_(new MenuSectionCard(keyring_)),
      settings_(new BorderlessButton(platform::qtText(DetailedMenuPresentation::settingsTitle),
                                     DetailedMenuPresentation::settingsSymbol, 12, QFont::Normal, MenuTint::primary)),
      more_(
          new MoreMenuButton(MoreMenuButton::Form::detailed, [this](const MenuEntry& entry) { view_.perform(entry); }))
{
    using Presentation = DetailedMenuPresentation;
    auto* sections = new QVBoxLayout(this);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(12);

    auto* header = new QWidget;
    auto* headerRow = hstack(header, 12);
    headerRow->addWidget(new AppIconTile(30, 13, 8, 42));
    auto* titles = vstack(1);
    titles->addWidget(menuText(platform::qtText(Presentation::title), 16, QFont::DemiBold, MenuTint::primary, 0));
    badge_->setFont(MenuPainters::font(badge_->font(), 11, QFont::Bold));
    titles->addWidget(badge_);
    headerRow->addLayout(titles, 1);
    sections->addWidget(header);

    sections->addWidget(new MenuSectionCard(autocomplete_));
    sections->addWidget(new MenuSectionCard(timing_));
    currentAppCard_ = new MenuSectionCard(currentApp_);
    sections->addWidget(currentAppCard_);

    // The switches, with the notice between "Screen Aware" and "Caret Indicator".
    auto* switchStack = vstack(10);
    const std::vector<MenuToggleRowPresentation> rows = view_.detailedMenuContent().switches;
    for (std::size_t index = 0; index < rows.size() && index < switches_.size(); ++index) {
        const MenuToggle toggle = rows[index].toggle;
        switches_[index] = new MenuToggleRow(
            rows[index].title, rows[index].detail, rows[index].symbol,
            [this, toggle] { return view_.toggleValue(toggle); },
            [this, toggle](bool value) { view_.setToggle(toggle, value); });
        switchStack->addWidget(switches_[index]);
        if (toggle == MenuToggle::screenAware) {
            switchStack->addWidget(notice_);
        }
    }
    sections->addWidget(new MenuSectionCard(holder(switchStack)));

    auto* heading =
        menuText(platform::qtText(Presentation::permissionsHeading), 12, QFont::DemiBold, MenuTint::primary, 0);
    permissionStack_->addWidget(heading);
    permissionCard_ = new MenuSectionCard(holder(permissionStack_));
    sections->addWidget(permissionCard_);
    sections->addWidget(keyringCard_);

    auto* footer = new QWidget;
    auto* footerRow = hstack(footer, 8);
    footerRow->addWidget(settings_, 0, Qt::AlignVCenter);
    footerRow->addWidget(more_, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    sections->addWidget(footer);
    connect(settings_, &BorderlessButton::clicked, this, [this] { view_.openSettings(); });
    refresh();
    // Made before it is placed in the themed menu: the colour is taken again with each palette.
    followPalette(*this, [this] { colourBadge(); });
}

std::vector<PermissionRowWidget*> DetailedMenuContentWidget::permissionRows() const { return permissionRows_; }

void DetailedMenuContentWidget::colourBadge()
{
    const QColor colour = MenuColors::color(badgeColor_, palette());
    if (badge_->palette().color(QPalette::WindowText) != colour) {
        QPalette colors = badge_->palette();
        colors.setColor(QPalette::WindowText, colour);
        badge_->setPalette(colors);
    }
}

void DetailedMenuContentWidget::refresh()
{
    const DetailedMenuPresentation content = view_.detailedMenuContent();
    badge_->setText(platform::qtText(content.badge.word));
    badgeColor_ = content.badge.color;
    colourBadge();

    autocomplete_->apply(content.autocomplete);
    timing_->apply(content.timing);
    currentAppCard_->setVisible(content.currentApp.has_value());
    if (content.currentApp) {
        currentApp_->apply(*content.currentApp);
    }
    for (std::size_t index = 0; index < content.switches.size() && index < switches_.size(); ++index) {
        switches_[index]->setDetail(content.switches[index].detail);
        switches_[index]->refresh();
    }
    notice_->setVisible(content.showsScreenContextNotice);

    // Rows stay while the card stays; a card that comes back brings new rows.
    if (content.permissions.empty()) {
        for (PermissionRowWidget* row : permissionRows_) {
            delete row;
        }
        permissionRows_.clear();
    } else if (permissionRows_.empty()) {
        for (const MenuPermissionRowPresentation& row : content.permissions) {
            const QuilloraPermissionKind kind = row.kind;
            auto* widget = new PermissionRowWidget(
                std::string(row.title), row.granted,
                [this, kind](std::optional<foundation::Rect> frame) { view_.requestPermissionGuidance(kind, frame); });
            permissionStack_->addWidget(widget);
            permissionRows_.push_back(widget);
        }
    } else {
        for (std::size_t index = 0; index < permissionRows_.size() && index < content.permissions.size(); ++index) {
            permissionRows_[index]->setGranted(content.permissions[index].granted);
        }
    }
    permissionCard_->setVisible(!content.permissions.empty());
    keyringCard_->setVisible(content.keyring.has_value());
    if (content.keyring) {
        keyring_->apply(*content.keyring);
    }
    more_->setEntries(content.moreMenu);
}

}  // namespace quillora
