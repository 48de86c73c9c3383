#include "platform/linux/GSettingsDesktopAppearance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quillora::platform {
namespace {

// GSettings in memory: the test never reads or writes the user's settings.
class GSettingsDesktopAppearanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("GSETTINGS_BACKEND", "memory", 1); }

    static bool hasInterfaceSchema()
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, GSettingsDesktopAppearance::interfaceSchema, TRUE)
                   : nullptr;
        if (schema != nullptr) {
            g_settings_schema_unref(schema);
        }
        return schema != nullptr;
    }

    static void setAnimations(bool enabled)
    {
        GSettings* settings = g_settings_new(GSettingsDesktopAppearance::interfaceSchema);
        g_settings_set_boolean(settings, "enable-animations", enabled ? TRUE : FALSE);
        g_object_unref(settings);
    }
};

TEST_F(GSettingsDesktopAppearanceTest, ReduceMotionFollowsTheAnimationsSetting)
{
    ASSERT_TRUE(hasInterfaceSchema()) << "scripts/setup installs gsettings-desktop-schemas";
    GSettingsDesktopAppearance appearance;
    setAnimations(false);
    EXPECT_TRUE(appearance.reduceMotion());
    setAnimations(true);
    EXPECT_FALSE(appearance.reduceMotion());
    EXPECT_FALSE(appearance.reduceTransparency());
}

TEST_F(GSettingsDesktopAppearanceTest, ASchemaThatIsNotInstalledReadsAsOff)
{
    GSettingsDesktopAppearance appearance("dev.quillora.no-such-schema");
    EXPECT_FALSE(appearance.reduceMotion());
    EXPECT_FALSE(appearance.reduceTransparency());
}

TEST_F(GSettingsDesktopAppearanceTest, ASchemaWithoutTheKeyReadsAsOff)
{
    GSettingsDesktopAppearance appearance("org.gnome.desktop.a11y");
    EXPECT_FALSE(appearance.reduceMotion());
}

}  // namespace
}  // namespace quillora::platform
