#include "menubar/onboarding/views/EngineChoiceStepWidget.h"

#include <QPainter>
#include <QVBoxLayout>

#include "local_models/ModelDownloadManager.h"
#include "menubar/onboarding/OnboardingStyle.h"
#include "menubar/onboarding/views/EngineCard.h"
#include "menubar/onboarding/views/OnboardingButton.h"
#include "menubar/onboarding/views/OnboardingPainters.h"
#include "menubar/onboarding/views/WelcomeNavigationWidget.h"
#include "menubar/views/MenuPainters.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

namespace {

// The local group: the Open Source card over the panel, outlined like a card as one.
class LocalEngineGroup final : public QWidget {
public:
    explicit LocalEngineGroup(std::function<bool()> isSelected) : isSelected_(std::move(isSelected)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outline = QRectF(rect()).marginsRemoved(QMarginsF(OnboardingPainters::cardShadowRoom()));
        const OnboardingCardLook look = OnboardingStyle::engineCard(colorScheme(palette()), isSelected_());
        MenuPainters::strokeRim(painter, MenuPainters::roundedRect(outline, OnboardingStyle::cardCornerRadius),
                                MenuPainters::diagonalGradient(outline, look.outline, palette()), look.outlineWidth);
    }

private:
    std::function<bool()> isSelected_;
};

// The catalogue panel: a faint divider over the catalogue padded by 16, on the thin material.
class CataloguePanel final : public QWidget {
public:
    explicit CataloguePanel(QWidget* catalogue)
    {
        auto* column = new QVBoxLayout(this);
        const QMargins room = OnboardingPainters::cardShadowRoom();
        column->setContentsMargins(room.left() + 16, 16, room.right() + 16, 16);
        column->addWidget(catalogue);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QMargins room = OnboardingPainters::cardShadowRoom();
        const QRectF area = QRectF(rect()).adjusted(room.left(), 0, -room.right(), 0);
        painter.setOpacity(0.7);
        QPainterPath shape;
        shape.addRect(area);
        MenuPainters::paintMaterial(painter, shape, palette(),
                                    platform::DesktopAppearance::shared().reduceTransparency());
        painter.setOpacity(1);
        painter.fillRect(QRectF(area.left(), 0, area.width(), 1),
                         MenuColors::color(MenuColor::separator, palette(), 0.55));
    }
};

}  // namespace

EngineChoiceStepWidget::EngineChoiceStepWidget(const EngineChoiceStep& step,
                                               std::shared_ptr<ModelDownloadManager> downloads,
                                               EngineCatalogViewFactory makeCatalogView, QWidget* parent)
    : QWidget(parent), step_(step), downloads_(std::move(downloads)),
      makeCatalogView_(makeCatalogView ? std::move(makeCatalogView) : &makeStandInCatalogView),
      spring_(OnboardingStyle::catalogueSpringResponse, OnboardingStyle::springDampingFraction,
              [this](double progress) { applyPanelProgress(progress); })
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto* header = new QVBoxLayout();
    header->setSpacing(6);
    header->addWidget(
        new OnboardingText(onboardingText(EngineChoiceStep::title), 24, QFont::DemiBold, MenuColor::label, true));
    header->addWidget(new OnboardingText(onboardingText(EngineChoiceStep::explanation), 13, QFont::Normal,
                                         MenuColor::secondaryLabel, true));
    column->addLayout(header);

    auto* cards = new QVBoxLayout();
    cards->setSpacing(10);
    appleCard_ = new EngineCard(step_.appleCard(), [this] { step_.chooseAppleIntelligence(); });
    cards->addWidget(appleCard_);
    group_ = new LocalEngineGroup([this] { return step_.openSourceCard().isSelected; });
    auto* groupColumn = new QVBoxLayout(group_);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(0);
    openSourceCard_ = new EngineCard(step_.openSourceCard(), [this] { step_.chooseOpenSource(); });
    groupColumn->addWidget(openSourceCard_);
    cards->addWidget(group_);
    column->addLayout(cards);
    column->addStretch(1);
    navigation_ = new WelcomeNavigationWidget(step_.navigation());
    column->addWidget(navigation_);
    refresh();
}

void EngineChoiceStepWidget::refresh()
{
    appleCard_->setPresentation(step_.appleCard());
    openSourceCard_->setPresentation(step_.openSourceCard());
    navigation_->setNavigation(step_.navigation());
    if (step_.showsCatalogPanel() && !panelShown_) {
        showPanel();
    } else if (!step_.showsCatalogPanel() && panelShown_) {
        hidePanel();
    }
    group_->update();
}

double EngineChoiceStepWidget::panelOpacity() const
{
    if (!panel_) {
        return 0;
    }
    return panelVeil_ ? 1.0 - panelVeil_->opacity() : 1.0;
}

void EngineChoiceStepWidget::showPanel()
{
    if (panel_) {
        // A panel still on its way out goes at once; the new one starts afresh.
        panel_->hide();
        panel_->deleteLater();
    }
    panelShown_ = true;
    catalogueView_ = makeCatalogView_(step_.catalogPanelFields(), downloads_);
    panel_ = new CataloguePanel(catalogueView_);
    panelVeil_ = new BackdropVeil(panel_);
    group_->layout()->addWidget(panel_);
    spring_.start(platform::DesktopAppearance::shared().reduceMotion());
}

void EngineChoiceStepWidget::hidePanel()
{
    panelShown_ = false;
    spring_.start(platform::DesktopAppearance::shared().reduceMotion());
}

void EngineChoiceStepWidget::applyPanelProgress(double progress)
{
    if (!panel_) {
        return;
    }
    // Appearing runs the spring forwards, going runs it backwards.
    const double shown = panelShown_ ? progress : 1 - progress;
    if (!panelShown_ && progress >= 1) {
        panel_->hide();
        panel_->deleteLater();
        panel_ = nullptr;
        catalogueView_ = nullptr;
        panelVeil_ = nullptr;
        return;
    }
    panelVeil_->setOpacity(1.0 - std::clamp(shown, 0.0, 1.0));
    // Slides from the top edge: the panel opens downwards with the spring.
    const int natural = panel_->sizeHint().height();
    panel_->setMaximumHeight(progress >= 1 && panelShown_ ? QWIDGETSIZE_MAX
                                                          : static_cast<int>(std::max(0.0, shown) * natural));
}

QWidget* EngineChoiceStepWidget::makeStandInCatalogView(const EngineCatalogPanelFields& fields,
                                                        const std::shared_ptr<ModelDownloadManager>& downloads)
{
    auto* view = new QWidget();
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (downloads) {
        const auto& states = downloads->modelStates().value();
        for (const DownloadableRuntimeModel& model : downloads->catalogModels()) {
            const auto found = states.find(model.filename);
            const std::string state = found == states.end() ? std::string() : found->second.displayText();
            const bool selected = fields.selectedModelFilename == model.filename;
            column->addWidget(new OnboardingText(QString::fromStdString(model.displayName + "  ·  " + state), 12,
                                                 selected ? QFont::DemiBold : QFont::Normal, MenuColor::label, false));
        }
    }
    auto* refresh = new OnboardingButton(QStringLiteral("Refresh"), std::nullopt,
                                         OnboardingButton::SymbolPlacement::leading, OnboardingButton::Style::standard,
                                         OnboardingButton::ControlSize::regular);
    QObject::connect(refresh, &QAbstractButton::clicked, view, [onRefresh = fields.onRefreshModels] {
        if (onRefresh) {
            onRefresh();
        }
    });
    column->addWidget(refresh, 0, Qt::AlignLeading);
    view->setMaximumHeight(static_cast<int>(EngineCatalogPanelFields::maximumListHeight) + 40);
    return view;
}

}  // namespace quillora
