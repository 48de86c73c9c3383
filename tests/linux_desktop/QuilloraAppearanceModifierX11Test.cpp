#include "settings/views/QuilloraAppearanceModifier.h"

#include "core/SuggestionSettingsModel.h"
#include "linux_desktop/QtWidgetsApplicationOnX11.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11WindowAppearance.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/desktop/DesktopSuite.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <optional>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xlib.h>

namespace quillora {
namespace {

using platform::X11Display;
using platform::X11WindowAppearance;

QUILLORA_DESKTOP_SUITE(QuilloraAppearanceModifierX11Test, "--no-a11y");

// The modifier on a real window of the xcb platform marks the window for the window manager.
TEST(QuilloraAppearanceModifierX11Test, TheWindowCarriesTheThemeVariantOfTheTheme)
{
    testing::ensureQtApplicationOnX11();
    X11Display display;
    X11WindowAppearance windowAppearance(display);
    platform::WindowAppearance::Install install(windowAppearance);
    platform::InMemoryUserDefaults defaults;
    SuggestionSettingsModel settings(defaults);
    platform::InMemoryDesktopAppearance appearance;

    QWidget window;
    window.resize(120, 80);
    const auto modifier = QuilloraAppearanceModifier::attach(window, settings, appearance);
    window.show();
    const auto id = static_cast<platform::XWindowId>(window.winId());
    const auto sync = [] {
        QCoreApplication::processEvents();
        XSync(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display(), False);
    };

    settings.setAppearanceTheme(QuilloraAppearanceTheme::dark);
    sync();
    EXPECT_EQ(display.readUtf8String(id, X11WindowAppearance::propertyName), std::optional<std::string>("dark"));
    settings.setAppearanceTheme(QuilloraAppearanceTheme::system);
    sync();
    EXPECT_EQ(display.readUtf8String(id, X11WindowAppearance::propertyName), std::nullopt);
}

}  // namespace
}  // namespace quillora
