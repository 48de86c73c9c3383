#include "platform/linux/GSettingsDesktopAppearance.h"

#include <gio/gio.h>

namespace quillora::platform {

namespace {

constexpr const char* kEnableAnimationsKey = "enable-animations";

}  // namespace

GSettingsDesktopAppearance::GSettingsDesktopAppearance(std::string schemaId) : schemaId_(std::move(schemaId)) {}

bool GSettingsDesktopAppearance::reduceMotion() const
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return false;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId_.c_str(), TRUE);
    if (schema == nullptr) {
        return false;
    }
    bool reduce = false;
    if (g_settings_schema_has_key(schema, kEnableAnimationsKey)) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kEnableAnimationsKey);
        const bool isBoolean = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(key);
        if (isBoolean) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            reduce = g_settings_get_boolean(settings, kEnableAnimationsKey) == FALSE;
            g_object_unref(settings);
        }
    }
    g_settings_schema_unref(schema);
    return reduce;
}

PortalColorScheme& GSettingsDesktopAppearance::portal() const
{
    if (!portal_) {
        portal_ = std::make_unique<PortalColorScheme>();
    }
    return *portal_;
}

}  // namespace quillora::platform
