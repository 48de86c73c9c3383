#include <QSystemTrayIcon>

#include "menubar/views/TrayItem.h"

namespace quillora {

namespace {

class SystemTrayItem final : public TrayItem {
public:
    SystemTrayItem()
    {
        QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                activated();
            }
        });
    }

    bool isSystemTrayAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { icon_.setIcon(icon); }
    void setToolTip(const QString& toolTip) override { icon_.setToolTip(toolTip); }
    void setVisible(bool visible) override { icon_.setVisible(visible); }
    QRect geometry() const override { return icon_.geometry(); }

private:
    QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<TrayItem> makeSystemTrayItem() { return std::make_unique<SystemTrayItem>(); }

}  // namespace quillora
