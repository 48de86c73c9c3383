#pragma once

#include <memory>
#include <string>

#include "platform/DesktopAppearance.h"
#include "platform/linux/PortalColorScheme.h"

namespace quillora::platform {

// The desktop's preferences through GSettings: Reduce Motion is on when the interface settings
// turn animations off ("enable-animations" false). Linux desktops have no preference for less
// transparency, so that one is always off. A schema or key that is not installed reads as off;
// the schema is looked up before it is opened, since GLib aborts on an unknown schema. The
// colour scheme is the desktop portal's, reached on first use.
class GSettingsDesktopAppearance final : public DesktopAppearance {
public:
    static constexpr const char* interfaceSchema = "org.gnome.desktop.interface";

    // `schemaId` names the schema that holds "enable-animations"; tests pass another one.
    explicit GSettingsDesktopAppearance(std::string schemaId = interfaceSchema);

    bool reduceMotion() const override;
    bool reduceTransparency() const override { return false; }
    DesktopColorScheme colorScheme() const override { return portal().colorScheme(); }
    foundation::Subscription observeColorScheme(std::function<void()> onChange) override
    {
        return portal().observe(std::move(onChange));
    }

private:
    PortalColorScheme& portal() const;

    std::string schemaId_;
    mutable std::unique_ptr<PortalColorScheme> portal_;
};

}  // namespace quillora::platform
