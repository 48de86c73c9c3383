#pragma once

#include <QAbstractButton>
#include <functional>

#include "menubar/onboarding/EngineChoiceStep.h"

namespace quillora {

class OnboardingText;
class OnboardingSymbol;

// The artwork tile of an engine card: 66 by 48 points, the image filling it (cropped) at full
// opacity, or at 0.55 while the engine is unavailable. Hidden from accessibility.
class EngineArtworkThumbnail final : public QWidget {
public:
    static constexpr double unavailableOpacity = 0.55;

    explicit EngineArtworkThumbnail(const EngineCardPresentation& presentation, QWidget* parent = nullptr);
    void setPresentation(const EngineCardPresentation& presentation);
    double imageOpacity() const { return presentation_.isAvailable ? 1.0 : unavailableOpacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EngineCardPresentation presentation_;
};

// One selectable engine: the whole card is a plain button that runs its action only while the
// engine is available (and is disabled otherwise); its look follows the selection.
class EngineCard final : public QAbstractButton {
public:
    EngineCard(const EngineCardPresentation& presentation, std::function<void()> action, QWidget* parent = nullptr);

    void setPresentation(const EngineCardPresentation& presentation);
    const EngineCardPresentation& presentation() const { return presentation_; }

    EngineArtworkThumbnail* thumbnail() const { return thumbnail_; }
    OnboardingText* titleText() const { return title_; }
    OnboardingText* badgeText() const { return badge_; }
    OnboardingText* subtitleText() const { return subtitle_; }
    OnboardingSymbol* selectionMark() const { return mark_; }
    QRectF outlineRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EngineCardPresentation presentation_;
    EngineArtworkThumbnail* thumbnail_;
    OnboardingText* title_;
    OnboardingText* badge_;
    OnboardingText* subtitle_;
    OnboardingSymbol* mark_;
};

}  // namespace quillora
