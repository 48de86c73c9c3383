#include "menubar/onboarding/views/EngineCard.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "menubar/onboarding/OnboardingStyle.h"
#include "menubar/onboarding/views/OnboardingPainters.h"
#include "menubar/views/MenuAssetImages.h"
#include "menubar/views/MenuPainters.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

EngineArtworkThumbnail::EngineArtworkThumbnail(const EngineCardPresentation& presentation, QWidget* parent)
    : QWidget(parent), presentation_(presentation)
{
    setFixedSize(66, 48);
    setAccessibleName(QString());
}

void EngineArtworkThumbnail::setPresentation(const EngineCardPresentation& presentation)
{
    presentation_ = presentation;
    update();
}

void EngineArtworkThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(rect());
    painter.fillPath(MenuPainters::roundedRect(tile, 9),
                     presentation_.isSelected ? MenuColors::color(MenuColor::accent, palette(), 0.12)
                                              : MenuColors::color(MenuColor::label, palette(), 0.045 / 0.85));
    const QImage image = menuAssetImage(presentation_.artworkName);
    if (image.isNull()) {
        return;
    }
    // Scaled to fill with its aspect ratio kept; the overflow is cut by the clip.
    const double scale = std::max(tile.width() / image.width(), tile.height() / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(tile.center().x() - drawn.width() / 2, tile.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter.setClipPath(MenuPainters::roundedRect(tile, 7));
    painter.setOpacity(imageOpacity());
    painter.drawImage(target, image);
}

EngineCard::EngineCard(const EngineCardPresentation& presentation, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), presentation_(presentation)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    const auto padding = static_cast<int>(OnboardingStyle::cardPadding);
    row->setContentsMargins(OnboardingPainters::cardShadowRoom() + QMargins(padding, padding, padding, padding));
    row->setSpacing(14);
    thumbnail_ = new EngineArtworkThumbnail(presentation);
    row->addWidget(thumbnail_);
    auto* column = new QVBoxLayout();
    column->setSpacing(5);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(7);
    title_ = new OnboardingText(onboardingText(presentation.title), 14, QFont::DemiBold, MenuColor::label, false);
    badge_ =
        new OnboardingText(onboardingText(presentation.badge), 10, QFont::DemiBold, MenuColor::secondaryLabel, false);
    badge_->setContentsMargins(6, 3, 6, 3);
    titleRow->addWidget(title_);
    titleRow->addWidget(badge_);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    subtitle_ = new OnboardingText(QString(), 12, QFont::Normal, MenuColor::secondaryLabel, true);
    subtitle_->setMaximumHeight(static_cast<int>(std::ceil(QFontMetricsF(subtitle_->font()).lineSpacing() * 2)));
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    mark_ = new OnboardingSymbol("circle", 18, MenuColor::secondaryLabel);
    row->addWidget(mark_);
    setAccessibleName(onboardingText(presentation.title));
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        if (presentation_.isAvailable && action) {
            action();
        }
    });
    setPresentation(presentation);
}

void EngineCard::setPresentation(const EngineCardPresentation& presentation)
{
    presentation_ = presentation;
    setEnabled(presentation.isAvailable);
    thumbnail_->setPresentation(presentation);
    subtitle_->setText(onboardingText(presentation.subtitle));
    title_->setColor(presentation.isAvailable ? MenuColor::label : MenuColor::tertiaryLabel);
    badge_->setColor(presentation.isAvailable ? MenuColor::secondaryLabel : MenuColor::tertiaryLabel);
    const bool marked = presentation.isSelected && presentation.isAvailable;
    mark_->setSymbol(marked ? "checkmark.circle.fill" : "circle");
    mark_->setColor(marked ? MenuColor::accent : MenuColor::secondaryLabel, marked ? 1.0 : 0.35);
    update();
}

QRectF EngineCard::outlineRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(OnboardingPainters::cardShadowRoom()));
}

QSize EngineCard::sizeHint() const { return layout()->sizeHint(); }

QSize EngineCard::minimumSizeHint() const { return layout()->minimumSize(); }

void EngineCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnboardingPainters::paintCard(painter, outlineRect(),
                                  OnboardingStyle::engineCard(colorScheme(palette()), presentation_.isSelected),
                                  palette());
    // The badge's capsule of material.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(badge_->geometry());
    painter.setOpacity(0.7);
    MenuPainters::paintMaterial(painter, MenuPainters::roundedRect(capsule, capsule.height() / 2), palette(),
                                platform::DesktopAppearance::shared().reduceTransparency());
}

}  // namespace quillora
