#include "menubar/onboarding/views/PermissionReminderViewWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "menubar/onboarding/views/OnboardingPainters.h"
#include "menubar/onboarding/views/WelcomeButton.h"
#include "menubar/views/MenuPainters.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

namespace {

constexpr double cardRadius = 16;
const MenuShadow cardShadow{0.06, 2, 0, 1};

QMargins shadowRoom()
{
    const QMarginsF room = MenuPainters::shadowMargins(cardShadow);
    return {static_cast<int>(std::ceil(room.left())), static_cast<int>(std::ceil(room.top())),
            static_cast<int>(std::ceil(room.right())), static_cast<int>(std::ceil(room.bottom()))};
}

}  // namespace

ReminderPermissionCard::ReminderPermissionCard(const ReminderCardPresentation& presentation,
                                               std::function<void()> onAllow,
                                               std::function<void(foundation::Rect)> onFrame, QWidget* parent)
    : QWidget(parent), presentation_(presentation), row_(new QHBoxLayout(this)),
      allow_(*row_, std::move(onAllow), std::move(onFrame))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row_->setContentsMargins(shadowRoom() + QMargins(18, 18, 18, 18));
    row_->setSpacing(14);
    badge_ = new SymbolTile(new OnboardingSymbol(presentation.symbol, 15, MenuColor::orange), 32, 8, MenuColor::orange,
                            0.12);
    row_->addWidget(badge_);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    column->addWidget(
        new OnboardingText(onboardingText(presentation.title), 14, QFont::Medium, MenuColor::label, false));
    column->addWidget(new OnboardingText(onboardingText(presentation.description), 12, QFont::Normal,
                                         MenuColor::secondaryLabel, false));
    row_->addLayout(column, 1);
    done_ = new QWidget();
    auto* doneRow = new QHBoxLayout(done_);
    doneRow->setContentsMargins(0, 0, 0, 0);
    doneRow->setSpacing(4);
    doneRow->addWidget(new OnboardingSymbol("checkmark", 11, MenuColor::green));
    doneRow->addWidget(new OnboardingText(onboardingText(PermissionReminderView::doneTitle), 12, QFont::Medium,
                                          MenuColor::green, false));
    row_->addWidget(done_);
    setPresentation(presentation);
}

void ReminderPermissionCard::setPresentation(const ReminderCardPresentation& presentation)
{
    presentation_ = presentation;
    const MenuColor tint = presentation.granted ? MenuColor::green : MenuColor::orange;
    badge_->setTint(tint, 0.12);
    badge_->symbol()->setColor(tint);
    done_->setVisible(presentation.granted);
    if (presentation.granted) {
        allow_.remove();
    } else {
        allow_.add(onboardingText(PermissionReminderView::allowTitle), std::nullopt);
    }
    allow_.cardChanged();
    update();
}

void ReminderPermissionCard::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    allow_.cardMoved();
}

void ReminderPermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom()));
    const QPainterPath outline = MenuPainters::roundedRect(card, cardRadius);
    MenuPainters::paintSoftShadow(painter, card, cardRadius, cardShadow);
    MenuPainters::paintMaterial(painter, outline, palette(),
                                platform::DesktopAppearance::shared().reduceTransparency());
    MenuPainters::strokeRim(painter, outline, QColor::fromRgbF(1, 1, 1, 0.08f), 0.5);
}

PermissionReminderViewWidget::PermissionReminderViewWidget(PermissionReminderView& view, QWidget* parent)
    : QWidget(parent), view_(view)
{
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(edgeMargin, edgeMargin, edgeMargin, edgeMargin);
    column->setSpacing(28);
    auto* header = new QVBoxLayout();
    header->setSpacing(8);
    header->addWidget(new OnboardingSymbol(PermissionReminderView::headerSymbol, 36, MenuColor::orange), 0,
                      Qt::AlignHCenter);
    auto* title = new OnboardingText(onboardingText(PermissionReminderView::headerTitle), 24, QFont::DemiBold,
                                     MenuColor::label, false);
    title->setAlignment(Qt::AlignHCenter);
    header->addWidget(title);
    detail_ = new OnboardingText(onboardingText(PermissionReminderView::headerDetail), 14, QFont::Normal,
                                 MenuColor::secondaryLabel, false);
    detail_->setAlignment(Qt::AlignHCenter);
    header->addWidget(detail_);
    column->addLayout(header);
    auto* cards = new QVBoxLayout();
    cards->setSpacing(10);
    for (const QuilloraPermissionKind permission : PermissionReminderView::permissions) {
        auto* card = new ReminderPermissionCard(
            view_.card(permission), [this, permission] { view_.allow(permission); },
            [this, permission](foundation::Rect frame) { view_.setActionButtonFrame(permission, frame); });
        cards_[permission] = card;
        cards->addWidget(card);
    }
    column->addLayout(cards);
    bottom_ = new WelcomeButton(onboardingText(view_.bottomButtonTitle()), std::nullopt, [this] { view_.dismiss(); });
    column->addWidget(bottom_);
    view_.setOnChange([this] { refresh(); });
    refresh();
}

PermissionReminderViewWidget::~PermissionReminderViewWidget() { view_.setOnChange(nullptr); }

void PermissionReminderViewWidget::refresh()
{
    for (const auto& [permission, card] : cards_) {
        card->setPresentation(view_.card(permission));
    }
    bottom_->setText(onboardingText(view_.bottomButtonTitle()));
    bottom_->setAccessibleName(bottom_->text());
    bottom_->updateGeometry();
    update();
}

void PermissionReminderViewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window system may still move a window it has just shown: measure the buttons again
    // once it has.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void PermissionReminderViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Opaque first: the window under the content keeps the desktop's colours, not the theme's.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QPainterPath whole;
    whole.addRect(QRectF(rect()));
    painter.setOpacity(0.7);
    MenuPainters::paintMaterial(painter, whole, palette(), platform::DesktopAppearance::shared().reduceTransparency());
}

}  // namespace quillora
