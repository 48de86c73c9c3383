#include "settings/views/QuilloraAppearanceModifier.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>

#include "core/SuggestionSettingsModel.h"
#include "menubar/views/MenuColors.h"
#include "platform/DesktopAppearance.h"
#include "settings/frame/QuilloraWindowAppearanceConfigurator.h"
#include "settings/frame/SettingsWindowDecoration.h"

namespace quillora {

// Applies again when the window is shown, once it has a native window.
class QuilloraAppearanceModifier::ShowWatcher final : public QObject {
public:
    ShowWatcher(QWidget& window, std::function<void()> onShow) : QObject(&window), onShow_(std::move(onShow))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            onShow_();
        }
        return false;
    }

private:
    std::function<void()> onShow_;
};

namespace {

ColorScheme schemeOf(platform::DesktopColorScheme scheme)
{
    return scheme == platform::DesktopColorScheme::dark ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace

std::unique_ptr<QuilloraAppearanceModifier> QuilloraAppearanceModifier::attach(QWidget& window,
                                                                               SuggestionSettingsModel& settings,
                                                                               platform::DesktopAppearance& appearance)
{
    return std::unique_ptr<QuilloraAppearanceModifier>(new QuilloraAppearanceModifier(window, settings, appearance));
}

QuilloraAppearanceModifier::QuilloraAppearanceModifier(QWidget& window, SuggestionSettingsModel& settings,
                                                       platform::DesktopAppearance& appearance)
    : window_(&window), settings_(settings), appearance_(appearance)
{
    // The look the palettes are made for.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    // A published value delivers before it stores: the delivered theme is the new one.
    subscriptions_.insert(settings_.appearanceTheme.publisher().dropFirst().sink(
        [this](const QuilloraAppearanceTheme& theme) { apply(theme); }));
    subscriptions_.insert(appearance_.observeColorScheme([this] { apply(settings_.appearanceTheme.value()); }));
    watcher_ = new ShowWatcher(window, [this] { apply(settings_.appearanceTheme.value()); });
    apply(settings_.appearanceTheme.value());
}

QuilloraAppearanceModifier::~QuilloraAppearanceModifier() { delete watcher_.data(); }

ColorScheme QuilloraAppearanceModifier::effectiveScheme() const
{
    return effectiveColorScheme(settings_.appearanceTheme.value(), schemeOf(appearance_.colorScheme()));
}

void QuilloraAppearanceModifier::apply(QuilloraAppearanceTheme theme)
{
    if (!window_) {
        return;
    }
    const ColorScheme scheme = effectiveColorScheme(theme, schemeOf(appearance_.colorScheme()));
    window_->setPalette(MenuColors::palette(scheme));
    // Only a window that has its native window can be marked; showing it applies again.
    if (window_->windowHandle() != nullptr) {
        QuilloraWindowAppearanceConfigurator{.theme = theme}.apply(static_cast<std::uint64_t>(window_->winId()));
    }
}

void attachQuilloraAppearance(QWidget& content, SuggestionSettingsModel& settings)
{
    static const QString holderName = QStringLiteral("QuilloraAppearance");
    if (content.findChild<QObject*>(holderName, Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    // A child of the content that owns the modifier, so both go together.
    class Holder final : public QObject {
    public:
        explicit Holder(QWidget& content) : QObject(&content) { setObjectName(holderName); }
        std::unique_ptr<QuilloraAppearanceModifier> modifier;
    };
    auto* holder = new Holder(content);
    holder->modifier = QuilloraAppearanceModifier::attach(content, settings, platform::DesktopAppearance::shared());
}

}  // namespace quillora
