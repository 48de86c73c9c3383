#include "settings/views/SettingsViewWidget.h"

#include "platform/linux/QtText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/SuggestionSettingsModel.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/DesktopAppearance.h"
#include "settings/SettingsView.h"
#include "settings/controls/ChangelogSheetView.h"
#include "settings/frame/SettingsSectionMap.h"
#include "settings/frame/SettingsWindowDecoration.h"
#include "settings/views/ChangelogSheetViewWidget.h"
#include "settings/views/QuilloraAppearanceModifier.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsTabContent.h"

namespace quillora {

namespace {

// The outline of the window, stroked over its content; it takes no input.
class BorderOverlay final : public QWidget {
public:
    explicit BorderOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    std::function<MenuGradient()> border;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!border) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double half = SettingsWindowDecoration::borderWidth / 2;
        const QRectF outline = QRectF(rect()).adjusted(half, half, -half, -half);
        QPainterPath path;
        path.addRect(outline);
        MenuPainters::strokeRim(painter, path, MenuPainters::diagonalGradient(outline, border(), palette()),
                                SettingsWindowDecoration::borderWidth);
    }
};

// The form's first row: the tab's symbol in the accent colour in a 28-point frame, beside its
// title over its subtitle.
class TabHeaderRowWidget final : public QWidget {
public:
    explicit TabHeaderRowWidget(const TabHeaderRow& header, QWidget* parent = nullptr)
        : QWidget(parent), symbol_(header.systemImage)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addSpacing(28);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title =
            new SettingsLabel(platform::qtText(header.title), SettingsTextStyle::body, MenuColor::label, this);
        title->setFont(SettingsTextStyles::sized(16, QFont::DemiBold));
        title->setObjectName(QStringLiteral("tabTitle"));
        texts->addWidget(title);
        texts->addWidget(new SettingsLabel(platform::qtText(header.subtitle), SettingsTextStyle::caption,
                                           MenuColor::secondaryLabel, this));
        layout->addLayout(texts, 1);
        setMinimumHeight(28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF frame(contentsRect().left(), (height() - 28) / 2.0, 28, 28);
        MenuSymbols::paint(painter, frame, symbol_, 18, MenuColors::color(MenuColor::accent, palette()));
    }

private:
    std::string_view symbol_;
};

}  // namespace

SettingsViewWidget::SettingsViewWidget(SettingsView& view, QWidget* parent)
    : QWidget(parent), view_(view), scheduler_([this] { refresh(); }), splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebar_(new QListWidget()), detail_(new QScrollArea()), shownTab_(view.selectedTab())
{
    setMinimumSize(static_cast<int>(SettingsMinimumSize::width), static_cast<int>(SettingsMinimumSize::height));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    // The sidebar: the title over the list of tabs; the window's background shows through.
    auto* sidebarColumn = new QWidget();
    sidebarColumn->setMinimumWidth(sidebarMinimumWidth);
    sidebarColumn->setMaximumWidth(sidebarMaximumWidth);
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(10, 16, 10, 10);
    sidebarLayout->setSpacing(8);
    auto* navigationTitle =
        new SettingsLabel(QStringLiteral("Settings"), SettingsTextStyle::headline, MenuColor::label);
    navigationTitle->setContentsMargins(6, 0, 0, 0);
    sidebarLayout->addWidget(navigationTitle);
    sidebar_->setAccessibleName(QStringLiteral("Settings"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->viewport()->setAutoFillBackground(false);
    sidebar_->setAutoFillBackground(false);
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setSpacing(1);
    sidebar_->setFont(SettingsTextStyles::font(SettingsTextStyle::body));
    for (SettingsTab tab : allCases<SettingsTab>) {
        auto* item = new QListWidgetItem(platform::qtText(title(tab)), sidebar_);
        item->setToolTip(platform::qtText(subtitle(tab)));
        item->setData(Qt::AccessibleTextRole, platform::qtText(title(tab)));
        item->setSizeHint(QSize(0, 28));
    }
    sidebarLayout->addWidget(sidebar_, 1);
    splitter_->addWidget(sidebarColumn);

    detail_->setWidgetResizable(true);
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->viewport()->setAutoFillBackground(false);
    detail_->setAutoFillBackground(false);
    splitter_->addWidget(detail_);
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({sidebarDefaultWidth, 10'000});
    splitter_->setHandleWidth(1);

    auto* border = new BorderOverlay(this);
    border->border = [this] {
        return settingsWindowDecoration(effectiveScheme(), view_.desktopAppearance().reduceTransparency()).border;
    };
    border->setObjectName(QStringLiteral("border"));
    border_ = border;

    QObject::connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(allCases<SettingsTab>.size())) {
            view_.selectTab(allCases<SettingsTab>[static_cast<std::size_t>(row)]);
        }
    });

    scheduler_.observe(view_.viewState().publisher());
    if (const auto& settings = view_.services().suggestionSettings) {
        scheduler_.observe(settings->appearanceTheme.publisher());
    }
    systemSchemeSubscription_ = view_.desktopAppearance().observeColorScheme([this] { scheduler_.scheduleRefresh(); });
    syncSidebar();
    buildTab(shownTab_);
}

SettingsViewWidget::~SettingsViewWidget()
{
    // The tab's content observes services through the scheduler's callback: it goes first.
    content_.reset();
    modifier_.reset();
    delete changelog_;
}

void SettingsViewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's appearance follows the theme while the widget lives.
    if (!modifier_ && view_.services().suggestionSettings) {
        modifier_ = QuilloraAppearanceModifier::attach(*window(), *view_.services().suggestionSettings,
                                                       view_.desktopAppearance());
    }
    if (!view_.hasAppeared()) {
        view_.viewDidAppear();
        refresh();
    }
}

void SettingsViewWidget::refresh()
{
    ++refreshCount_;
    syncSidebar();
    if (view_.selectedTab() != shownTab_) {
        buildTab(view_.selectedTab());
    } else if (content_) {
        content_->refresh();
    }
    syncChangelogSheet();
    update();
}

void SettingsViewWidget::syncChangelogSheet()
{
    const bool showing = view_.state().isShowingChangelog;
    if (showing && !changelog_) {
        // Each opening is a new sheet, which starts at loading again.
        auto* sheet = new ChangelogSheetViewWidget(ChangelogSheetView::create(view_.changelogURL()), this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        QObject::connect(sheet, &QDialog::finished, this, [this] { view_.dismissChangelog(); });
        changelog_ = sheet;
        sheet->open();
        (void)sheet->sheet()->loadReleaseNotes();
    } else if (!showing && changelog_) {
        changelog_->close();
    }
}

void SettingsViewWidget::syncSidebar()
{
    const auto& tabs = allCases<SettingsTab>;
    const auto position = std::find(tabs.begin(), tabs.end(), view_.selectedTab());
    const int row = static_cast<int>(position - tabs.begin());
    if (sidebar_->currentRow() != row) {
        sidebar_->setCurrentRow(row);
    }
    // The selected row's symbol is drawn in the selection's text colour, the others in the accent;
    // drawn again only when the selection, the colours or the pixel ratio change.
    const QColor tint = MenuColors::color(MenuColor::accent, palette());
    const QColor selectedTint = palette().color(QPalette::HighlightedText);
    const SidebarIcons icons{row, tint.rgba(), selectedTint.rgba(), devicePixelRatioF()};
    if (icons == sidebarIcons_) {
        return;
    }
    sidebarIcons_ = icons;
    for (int index = 0; index < sidebar_->count(); ++index) {
        const QImage icon = MenuSymbols::image(systemImage(tabs[static_cast<std::size_t>(index)]), 16,
                                               index == row ? selectedTint : tint, devicePixelRatioF());
        sidebar_->item(index)->setIcon(QIcon(QPixmap::fromImage(icon)));
    }
}

void SettingsViewWidget::buildTab(SettingsTab tab)
{
    content_.reset();
    sections_.clear();
    shownTab_ = tab;

    auto* column = new QWidget();
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);
    auto* headerCard = new SettingsFormCard(column);
    headerCard->setObjectName(QStringLiteral("tabHeader"));
    headerCard->addRow(new TabHeaderRowWidget(tabHeaderRow(tab)));
    layout->addWidget(headerCard);
    for (std::string_view header : settingsSectionHeaders(tab)) {
        auto* section = new SettingsFormSection(platform::qtText(header), column);
        layout->addWidget(section);
        sections_.push_back(section);
    }
    layout->addStretch(1);

    content_ = makeSettingsTabContent(
        tab, SettingsTabContent::Context{
                 .view = view_, .sections = sections_, .requestRefresh = [this] { scheduler_.scheduleRefresh(); }});
    if (content_) {
        content_->refresh();
    }
    // The old tab's widgets go with the old column.
    detail_->setWidget(column);
}

void SettingsViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    const bool reduceTransparency = view_.desktopAppearance().reduceTransparency();
    const SettingsWindowDecoration decoration = settingsWindowDecoration(effectiveScheme(), reduceTransparency);
    QPainterPath shape;
    shape.addRect(area);
    const QColor window = MenuColors::color(MenuColor::windowBackground, palette());
    if (decoration.opaqueBase) {
        painter.fillRect(area, window);
    } else {
        // The material, then the window colour over it.
        MenuPainters::paintMaterial(painter, shape, palette(), false);
        QColor layer = window;
        layer.setAlphaF(static_cast<float>(decoration.translucentLayerOpacity.value_or(0)));
        painter.fillRect(area, layer);
    }
    painter.fillRect(area, MenuPainters::diagonalGradient(area, decoration.background, palette()));
}

ColorScheme SettingsViewWidget::effectiveScheme() const
{
    const auto& settings = view_.services().suggestionSettings;
    if (!settings) {
        return colorScheme(palette());
    }
    const ColorScheme system = view_.desktopAppearance().colorScheme() == platform::DesktopColorScheme::dark
                                   ? ColorScheme::dark
                                   : ColorScheme::light;
    return effectiveColorScheme(settings->appearanceTheme.value(), system);
}

void SettingsViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
}

void SettingsViewWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        syncSidebar();
    }
}

}  // namespace quillora
