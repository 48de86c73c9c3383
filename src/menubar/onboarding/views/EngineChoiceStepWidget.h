#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "menubar/onboarding/EngineChoiceStep.h"
#include "menubar/onboarding/SpringTransition.h"

namespace quillora {

class BackdropVeil;
class EngineCard;
class ModelDownloadManager;
class WelcomeNavigationWidget;

// Makes the model catalogue shown under the Open Source card, with the panel's fields; the
// settings window's catalogue in the application. A new one is made each time the panel
// appears, so its own state (the advanced models shown) starts afresh.
using EngineCatalogViewFactory = std::function<QWidget*(const EngineCatalogPanelFields& fields,
                                                        const std::shared_ptr<ModelDownloadManager>& downloads)>;

// The engine choice step drawn: header, the Apple card, the local group with the Open Source card
// and, while that engine is selected, the catalogue panel, then the navigation bar. The panel
// fades (a veil of the backdrop over it clears) and slides in from the top with a spring, or
// appears and goes at once with Reduce Motion.
class EngineChoiceStepWidget final : public QWidget {
public:
    EngineChoiceStepWidget(const EngineChoiceStep& step, std::shared_ptr<ModelDownloadManager> downloads,
                           EngineCatalogViewFactory makeCatalogView, QWidget* parent = nullptr);

    // Rebuilds the cards, the panel and the navigation bar from the step's values as they stand.
    void refresh();

    EngineCard* appleCard() const { return appleCard_; }
    EngineCard* openSourceCard() const { return openSourceCard_; }
    // The panel while it is shown or going; none otherwise.
    QWidget* cataloguePanel() const { return panel_; }
    QWidget* catalogueView() const { return catalogueView_; }
    bool isPanelAnimating() const { return spring_.isRunning(); }
    // The panel's opacity now (1 when settled in).
    double panelOpacity() const;
    WelcomeNavigationWidget* navigation() const { return navigation_; }

    // The stand-in catalogue when none is given: the catalogue's models with their states and a
    // Refresh button.
    static QWidget* makeStandInCatalogView(const EngineCatalogPanelFields& fields,
                                           const std::shared_ptr<ModelDownloadManager>& downloads);

private:
    void showPanel();
    void hidePanel();
    void applyPanelProgress(double progress);

    const EngineChoiceStep& step_;
    std::shared_ptr<ModelDownloadManager> downloads_;
    EngineCatalogViewFactory makeCatalogView_;
    EngineCard* appleCard_;
    EngineCard* openSourceCard_;
    QWidget* group_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> catalogueView_;
    QPointer<BackdropVeil> panelVeil_;
    bool panelShown_ = false;
    WelcomeNavigationWidget* navigation_;
    SpringTransition spring_;
};

}  // namespace quillora
