#include "settings/views/QuilloraAppearanceModifier.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>

#include "core/SuggestionSettingsModel.h"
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

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(50, 50, 52);
    const QColor base(30, 30, 32);
    const QColor text(236, 236, 236);
    const QColor disabledText(128, 128, 128);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 62));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(66, 66, 68));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(90, 90, 92));
    palette.setColor(QPalette::Midlight, QColor(74, 74, 76));
    palette.setColor(QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(QPalette::Dark, QColor(24, 24, 26));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(64, 156, 255));
    palette.setColor(QPalette::LinkVisited, QColor(170, 130, 255));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return palette;
}

QPalette lightPalette()
{
    static QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion->standardPalette();
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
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

QPalette QuilloraAppearanceModifier::palette(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? darkPalette() : lightPalette();
}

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
    window_->setPalette(palette(scheme));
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
