#pragma once

#include <QIcon>
#include <QWidget>
#include <string>
#include <string_view>

namespace quillora {

namespace platform {
class ApplicationRegistry;
}

// The icon of an installed application, looked up afresh in the registry on every call: its
// entry's icon, an absolute image file or a name of the icon theme. A null icon when the
// application is not installed or its entry names no icon that exists.
QIcon installedApplicationIcon(platform::ApplicationRegistry& registry, std::string_view bundleIdentifier);
// The picker's and the statistics' icon: the installed icon, else the "app" symbol.
QIcon applicationIcon(platform::ApplicationRegistry& registry, std::string_view bundleIdentifier);
// The Apps tab rows' icon: the installed icon, else the generic application icon.
QIcon applicationRowIcon(platform::ApplicationRegistry& registry, std::string_view bundleIdentifier);

// Draws an application's icon scaled to fit its size with its aspect ratio kept, clipped to a
// rounded rectangle. The icon is asked for at every paint, so an application installed after
// one paint shows its icon at the next. Hidden from accessibility.
class ApplicationIconView final : public QWidget {
public:
    enum class Kind {
        // The picker's rows and the statistics' breakdown: corners of 5 points, "app" symbol.
        picker,
        // The Apps tab's rows: square, generic application icon.
        row,
    };

    ApplicationIconView(platform::ApplicationRegistry& registry, std::string bundleIdentifier, Kind kind, int side,
                        QWidget* parent = nullptr);

    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    void setBundleIdentifier(std::string bundleIdentifier);
    // The icon as the next paint draws it.
    QIcon currentIcon() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::ApplicationRegistry& registry_;
    std::string bundleIdentifier_;
    Kind kind_;
};

}  // namespace quillora
