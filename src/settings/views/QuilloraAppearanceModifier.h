#pragma once

#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/QuilloraAppearanceTheme.h"
#include "foundation/Subscription.h"
#include "overlay/ColorScheme.h"

namespace quillora {

namespace platform {
class DesktopAppearance;
}
class SuggestionSettingsModel;

// Keeps a top-level window in the appearance the settings ask for: the light or dark palette
// of the effective scheme (the system's for System), and through
// QuilloraWindowAppearanceConfigurator the window's own appearance for its frame. Qt cannot
// force a scheme per window nor read the system's, so the palette is set on the window and the
// system's scheme comes from the desktop appearance.
//
// Applies at once, on every publication of the theme, on every change of the system's scheme,
// and when the window is shown (a window not yet shown has no native window to mark). Stays
// applied while the handle lives; the settings store and the desktop appearance must outlive
// it. Main thread only.
class QuilloraAppearanceModifier final {
public:
    [[nodiscard]] static std::unique_ptr<QuilloraAppearanceModifier> attach(QWidget& window,
                                                                            SuggestionSettingsModel& settings,
                                                                            platform::DesktopAppearance& appearance);
    ~QuilloraAppearanceModifier();
    QuilloraAppearanceModifier(const QuilloraAppearanceModifier&) = delete;
    QuilloraAppearanceModifier& operator=(const QuilloraAppearanceModifier&) = delete;

    ColorScheme effectiveScheme() const;

private:
    class ShowWatcher;

    QuilloraAppearanceModifier(QWidget& window, SuggestionSettingsModel& settings,
                               platform::DesktopAppearance& appearance);
    void apply(QuilloraAppearanceTheme theme);

    QPointer<QWidget> window_;
    SuggestionSettingsModel& settings_;
    platform::DesktopAppearance& appearance_;
    QPointer<ShowWatcher> watcher_;
    foundation::SubscriptionBag subscriptions_;
};

// Attaches the modifier to a window's content once, over the shared desktop appearance; it lives
// as long as the content. Calling it again does nothing. The onboarding window's appearance.
void attachQuilloraAppearance(QWidget& content, SuggestionSettingsModel& settings);

}  // namespace quillora
