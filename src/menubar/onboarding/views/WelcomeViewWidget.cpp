#include "menubar/onboarding/views/WelcomeViewWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/SuggestionSettingsModel.h"
#include "menubar/onboarding/DoneStepPage.h"
#include "menubar/onboarding/OnboardingStyle.h"
#include "menubar/onboarding/WelcomeStepPage.h"
#include "menubar/onboarding/views/FeatureRow.h"
#include "menubar/onboarding/views/OnboardingPainters.h"
#include "menubar/onboarding/views/WelcomeButton.h"
#include "menubar/onboarding/views/WelcomeNavigationWidget.h"
#include "menubar/onboarding/views/WelcomePermissionStepViewWidget.h"
#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuAssetImages.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

namespace {

// A horizontal or vertical line in the separator colour at an opacity.
class Divider final : public QWidget {
public:
    Divider(Qt::Orientation orientation, double opacity) : opacity_(opacity)
    {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
        } else {
            setFixedWidth(1);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), MenuColors::color(MenuColor::separator, palette(), opacity_));
    }

private:
    double opacity_;
};

// The border over everything, which lets every press through.
class BorderOverlay final : public QWidget {
public:
    explicit BorderOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double inset = OnboardingStyle::borderWidth / 2;
        const QRectF outline = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath path;
        path.addRect(outline);
        MenuPainters::strokeRim(
            painter, path,
            MenuPainters::diagonalGradient(outline, OnboardingStyle::border(colorScheme(palette())), palette()),
            OnboardingStyle::borderWidth);
    }
};

// The counter's capsule of material.
class CounterLabel final : public QLabel {
public:
    CounterLabel()
    {
        setFont(MenuPainters::font(font(), 12, QFont::Medium));
        setContentsMargins(9, 5, 9, 5);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setOpacity(0.7);
            MenuPainters::paintMaterial(painter, MenuPainters::roundedRect(QRectF(rect()), height() / 2.0), palette(),
                                        platform::DesktopAppearance::shared().reduceTransparency());
        }
        QPalette own = palette();
        own.setColor(QPalette::WindowText, MenuColors::color(MenuColor::secondaryLabel, palette()));
        setPalette(own);
        QLabel::paintEvent(event);
    }
};

// The application icon, 34 points, clipped to a rounded rectangle.
class AppIcon final : public QWidget {
public:
    AppIcon() { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(MenuPainters::roundedRect(QRectF(rect()), 8));
        painter.drawImage(QRectF(rect()), menuAssetImage("WelcomeAppIcon"));
    }
};

// The closing page's badge: a material tile with the green seal.
class DoneBadge final : public QWidget {
public:
    DoneBadge() { setFixedSize(86, 86); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        MenuPainters::paintMaterial(painter, MenuPainters::roundedRect(QRectF(rect()), 14), palette(),
                                    platform::DesktopAppearance::shared().reduceTransparency());
        MenuSymbols::paint(painter, QRectF(rect()), "checkmark.seal.fill", 42,
                           MenuColors::color(MenuColor::green, palette()));
    }
};

QVBoxLayout* pageColumn(QWidget* page, int spacing)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(spacing);
    return column;
}

QScrollArea* scrollArea(QWidget* content, Qt::ScrollBarPolicy vertical)
{
    auto* area = new QScrollArea();
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(vertical);
    // The backdrop shows through.
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

}  // namespace

WelcomeViewWidget::WelcomeViewWidget(WelcomeView& view, Options options, QWidget* parent)
    : QWidget(parent), view_(view), options_(std::move(options)), shownStep_(view.step()), previousStep_(view.step()),
      stepSpring_(OnboardingStyle::stepSpringResponse, OnboardingStyle::springDampingFraction,
                  [this](double progress) { applyStepProgress(progress); })
{
    if (!options_.applyAppearance) {
        options_.applyAppearance = &WelcomeViewWidget::applyThemePalette;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new Divider(Qt::Horizontal, 0.45));
    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    sidebar_ = makeSidebar();
    body->addWidget(sidebar_);
    body->addWidget(new Divider(Qt::Vertical, 0.45));

    // Every page stays made; only the current one is shown, so only it counts for the pane.
    // The pages' bottom controls (the buttons that end a page, the Back and Continue bar) stand
    // in a footer under the pane, so that they stay in view however far the page scrolls.
    pages_ = new QWidget();
    auto* pageStack = new QVBoxLayout(pages_);
    pageStack->setContentsMargins(0, 0, 0, 0);
    pageWidgets_[0] = makeWelcomePage();
    pageWidgets_[1] = new QWidget();
    permissionsPage_ = new WelcomePermissionStepViewWidget(view_.permissionStep());
    pageColumn(pageWidgets_[1], 0)->addWidget(permissionsPage_);
    pageWidgets_[2] = new QWidget();
    enginePage_ =
        new EngineChoiceStepWidget(view_.engineStep(), view_.services().modelDownloadManager, options_.makeCatalogView);
    pageColumn(pageWidgets_[2], 0)->addWidget(enginePage_);
    pageWidgets_[3] = makeDonePage();
    for (QWidget* page : pageWidgets_) {
        pageStack->addWidget(page);
        page->setVisible(false);
    }
    paneColumn_ = new QWidget();
    auto* paneLayout = new QVBoxLayout(paneColumn_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    contentPane_ = scrollArea(pages_, Qt::ScrollBarAsNeeded);
    paneLayout->addWidget(contentPane_, 1);
    footerDivider_ = new Divider(Qt::Horizontal, 0.45);
    paneLayout->addWidget(footerDivider_);
    paneLayout->addWidget(makeFooter());
    body->addWidget(paneColumn_, 1);
    column->addLayout(body, 1);
    // A page that does not fit scrolls under the footer, which a line then sets apart.
    connect(contentPane_->verticalScrollBar(), &QScrollBar::rangeChanged, footerDivider_,
            [divider = footerDivider_](int, int maximum) { divider->setVisible(maximum > 0); });
    footerDivider_->setVisible(false);
    stepVeil_ = new BackdropVeil(paneColumn_);
    border_ = new BorderOverlay(this);

    if (view_.services().suggestionSettings) {
        options_.applyAppearance(*this, *view_.services().suggestionSettings);
    }
    view_.setOnChange([this] { refresh(); });
    refresh();
}

WelcomeViewWidget::~WelcomeViewWidget() { view_.setOnChange(nullptr); }

QWidget* WelcomeViewWidget::makeHeader()
{
    auto* header = new QWidget();
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 14, 22, 14);
    row->setSpacing(12);
    row->addWidget(new AppIcon());
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    names->addWidget(new OnboardingText(QStringLiteral("Quillora"), 14, QFont::DemiBold, MenuColor::label, false));
    names->addWidget(new OnboardingText(QStringLiteral("Local autocomplete setup"), 11, QFont::Normal,
                                        MenuColor::secondaryLabel, false));
    row->addLayout(names);
    row->addStretch(1);
    counter_ = new CounterLabel();
    row->addWidget(counter_);
    return header;
}

QScrollArea* WelcomeViewWidget::makeSidebar()
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    auto* list = new QVBoxLayout();
    list->setSpacing(8);
    list->addWidget(new OnboardingText(QStringLiteral("Setup"), 12, QFont::DemiBold, MenuColor::secondaryLabel, false));
    for (const WelcomeStep step : allWelcomeSteps) {
        auto* row = new WelcomeStepRowWidget(step);
        rows_[static_cast<std::size_t>(toRawValue(step))] = row;
        list->addWidget(row);
    }
    column->addLayout(list);
    column->addStretch(1);
    QScrollArea* area = scrollArea(content, Qt::ScrollBarAlwaysOff);
    area->setFixedWidth(static_cast<int>(OnboardingStyle::sidebarWidth));
    return area;
}

QWidget* WelcomeViewWidget::makeWelcomePage()
{
    auto* page = new QWidget();
    QVBoxLayout* column = pageColumn(page, 22);
    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(8);
    headline_ = new LineLimitedLabel(onboardingText(WelcomeStepPage::headline), WelcomeStepPage::headlineMaximumLines);
    headline_->setFont(MenuPainters::font(headline_->font(), 30, QFont::DemiBold));
    paragraph_ = new OnboardingText(onboardingText(WelcomeStepPage::paragraph), 14, QFont::Normal,
                                    MenuColor::secondaryLabel, true);
    titleBlock->addWidget(headline_);
    titleBlock->addWidget(paragraph_);
    column->addLayout(titleBlock);
    auto* features = new QVBoxLayout();
    features->setContentsMargins(0, 8, 0, 8);
    features->setSpacing(18);
    for (const FeatureRowContent& row : WelcomeStepPage::featureRows) {
        featureRows_.push_back(new FeatureRow(row));
        features->addWidget(featureRows_.back());
    }
    column->addLayout(features);
    column->addStretch(1);
    setUpButton_ = new WelcomeButton(onboardingText(WelcomeStepPage::buttonTitle),
                                     std::string(WelcomeStepPage::buttonSymbol), [this] { view_.startSetup(); });
    return page;
}

QWidget* WelcomeViewWidget::makeDonePage()
{
    auto* page = new QWidget();
    QVBoxLayout* column = pageColumn(page, 22);
    column->addWidget(new DoneBadge());
    auto* text = new QVBoxLayout();
    text->setSpacing(8);
    text->addWidget(
        new OnboardingText(onboardingText(DoneStepPage::title), 30, QFont::DemiBold, MenuColor::label, false));
    usageSentence_ = new OnboardingText(QString(), 14, QFont::Normal, MenuColor::secondaryLabel, true);
    text->addWidget(usageSentence_);
    column->addLayout(text);
    column->addStretch(1);
    startButton_ = new WelcomeButton(onboardingText(DoneStepPage::buttonTitle), std::string(DoneStepPage::buttonSymbol),
                                     [this] { view_.finish(); });
    return page;
}

QWidget* WelcomeViewWidget::makeFooter()
{
    auto* footer = new QWidget();
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(28, 14, 28, 20);
    column->setSpacing(0);
    footerWidgets_ = {static_cast<QWidget*>(setUpButton_), static_cast<QWidget*>(permissionsPage_->navigation()),
                      static_cast<QWidget*>(enginePage_->navigation()), static_cast<QWidget*>(startButton_)};
    for (QWidget* control : footerWidgets_) {
        // The steps' bars leave their pages for the footer.
        if (QLayout* own = control->parentWidget() != nullptr ? control->parentWidget()->layout() : nullptr) {
            own->removeWidget(control);
        }
        column->addWidget(control);
        control->setVisible(false);
    }
    return footer;
}

void WelcomeViewWidget::refresh()
{
    counter_->setText(QString::fromStdString(view_.counterText()));
    const auto states = view_.sidebarRows();
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        rows_[index]->setState(states[index]);
    }
    permissionsPage_->refresh();
    enginePage_->refresh();
    usageSentence_->setText(QString::fromStdString(view_.doneUsageSentence()));
    setMinimumSize(minimumContentSize(view_.preferredWindowSize()));
    if (view_.services().suggestionSettings) {
        options_.applyAppearance(*this, *view_.services().suggestionSettings);
    }
    const bool stepChanged = view_.step() != shownStep_;
    bool focusWasOnStep = false;
    if (stepChanged) {
        previousStep_ = shownStep_;
        shownStep_ = view_.step();
        // Focus left inside a page that goes would pass to the next control of the pane, which the
        // pane scrolls into view: the new page would open scrolled down.
        const auto index = static_cast<std::size_t>(toRawValue(previousStep_));
        if (QWidget* focused = QApplication::focusWidget();
            focused != nullptr && (pageWidgets_[index]->isAncestorOf(focused) ||
                                   footerWidgets_[index]->isAncestorOf(focused) || focused == footerWidgets_[index])) {
            focusWasOnStep = true;
            focused->clearFocus();
        }
    }
    for (std::size_t index = 0; index < pageWidgets_.size(); ++index) {
        const bool current = static_cast<int>(index) == toRawValue(shownStep_);
        pageWidgets_[index]->setVisible(current);
        footerWidgets_[index]->setVisible(current);
    }
    if (stepChanged) {
        // Each page opens at its top, whatever the last one was scrolled to.
        pages_->layout()->activate();
        contentPane_->verticalScrollBar()->setValue(0);
        if (focusWasOnStep) {
            primaryControl(shownStep_)->setFocus(Qt::OtherFocusReason);
        }
        stepSpring_.start(platform::DesktopAppearance::shared().reduceMotion());
    }
    update();
}

void WelcomeViewWidget::applyStepProgress(double progress)
{
    stepVeil_->setOpacity(1.0 - std::clamp(progress, 0.0, 1.0));
    for (WelcomeStepRowWidget* row : rows_) {
        const WelcomeStep step = row->state().step;
        row->setEmphasis(step == shownStep_ ? progress : step == previousStep_ ? 1 - progress : 0);
    }
}

QLabel* WelcomeViewWidget::counterLabel() const { return counter_; }

QWidget* WelcomeViewWidget::currentPage() const
{
    return pageWidgets_[static_cast<std::size_t>(toRawValue(shownStep_))];
}

double WelcomeViewWidget::contentOpacity() const { return 1.0 - stepVeil_->opacity(); }

QWidget* WelcomeViewWidget::primaryControl(WelcomeStep step) const
{
    // A Continue that waits takes no focus: Back does.
    const auto bar = [](WelcomeNavigationWidget* navigation) -> QWidget* {
        return navigation->continueButton()->isEnabled() ? static_cast<QWidget*>(navigation->continueButton())
                                                         : static_cast<QWidget*>(navigation->backButton());
    };
    switch (step) {
    case WelcomeStep::welcome: return setUpButton_;
    case WelcomeStep::permissions: return bar(permissionsPage_->navigation());
    case WelcomeStep::chooseModel: return bar(enginePage_->navigation());
    case WelcomeStep::done: return startButton_;
    }
    return setUpButton_;
}

QSize WelcomeViewWidget::minimumContentSize(foundation::Size preferred)
{
    return {static_cast<int>(std::min(preferred.width, OnboardingStyle::minimumWidth)),
            static_cast<int>(std::min(preferred.height, OnboardingStyle::minimumHeight))};
}

void WelcomeViewWidget::applyThemePalette(QWidget& content, SuggestionSettingsModel& settings)
{
    const QuilloraAppearanceTheme theme = settings.appearanceTheme.value();
    if (theme == QuilloraAppearanceTheme::system) {
        // An empty palette sets nothing: the content follows the desktop's again.
        if (content.testAttribute(Qt::WA_SetPalette)) {
            content.setPalette(QPalette());
        }
        return;
    }
    QPalette palette = QApplication::palette();
    const bool dark = theme == QuilloraAppearanceTheme::dark;
    const QColor window = dark ? QColor(30, 30, 32) : QColor(236, 236, 236);
    const QColor text = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const QColor base = dark ? QColor(40, 40, 42) : QColor(255, 255, 255);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    if (content.palette() != palette || !content.testAttribute(Qt::WA_SetPalette)) {
        content.setPalette(palette);
    }
}

void WelcomeViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnboardingPainters::paintBackdrop(painter, QRectF(rect()), palette());
}

void WelcomeViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
}

void WelcomeViewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    border_->raise();
    view_.appeared();
    // The window system may still move a window it has just shown: measure the buttons again
    // once it has.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void WelcomeViewWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    view_.disappeared();
}

WelcomeStepRowWidget::WelcomeStepRowWidget(WelcomeStep step, QWidget* parent) : QWidget(parent)
{
    state_.step = step;
    setFont(MenuPainters::font(font(), 12));
    setAccessibleName(onboardingText(sidebarTitle(step)));
}

void WelcomeStepRowWidget::setState(const WelcomeStepRowState& state)
{
    if (state == state_) {
        return;
    }
    state_ = state;
    emphasis_ = state.isActive ? 1 : 0;
    update();
}

void WelcomeStepRowWidget::setEmphasis(double emphasis)
{
    emphasis_ = emphasis;
    update();
}

std::string_view WelcomeStepRowWidget::shownSymbol() const
{
    return state_.isComplete ? "checkmark" : sidebarSymbol(state_.step);
}

QColor WelcomeStepRowWidget::symbolColor() const
{
    return MenuColors::color(state_.isActive ? MenuColor::accent : MenuColor::secondaryLabel, palette());
}

QColor WelcomeStepRowWidget::circleColor() const
{
    // Between the resting fill and the highlight as the highlight moves.
    const QColor rest = MenuColors::color(MenuColor::label, palette(), 0.055 / 0.85);
    const QColor active = MenuColors::color(MenuColor::accent, palette(), 0.18);
    const double t = std::clamp(emphasis_, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(rest.redF() + (active.redF() - rest.redF()) * t),
                            static_cast<float>(rest.greenF() + (active.greenF() - rest.greenF()) * t),
                            static_cast<float>(rest.blueF() + (active.blueF() - rest.blueF()) * t),
                            static_cast<float>(rest.alphaF() + (active.alphaF() - rest.alphaF()) * t));
}

QSize WelcomeStepRowWidget::sizeHint() const { return {170, 26}; }

void WelcomeStepRowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, (height() - 26) / 2.0, 26, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circleColor());
    painter.drawEllipse(circle);
    MenuSymbols::paint(painter, circle, shownSymbol(), 11, symbolColor());
    QFont titleFont = MenuPainters::font(font(), 12, state_.isActive ? QFont::DemiBold : QFont::Normal);
    painter.setFont(titleFont);
    painter.setPen(MenuColors::color(state_.isActive ? MenuColor::label : MenuColor::secondaryLabel, palette()));
    painter.drawText(QRectF(26 + 9, 0, width() - 35, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     onboardingText(sidebarTitle(state_.step)));
}

}  // namespace quillora
