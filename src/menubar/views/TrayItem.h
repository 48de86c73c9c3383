#pragma once

#include <QIcon>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

#include "foundation/Polymorphic.h"

namespace quillora {

// The item the menu-bar extra shows in the desktop's system tray: its icon, its tooltip, where
// it is, and its clicks. Main thread only.
class TrayItem : public foundation::Polymorphic {
public:
    // Whether the desktop has a system tray to show the item in.
    virtual bool isSystemTrayAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    virtual void setVisible(bool visible) = 0;
    // The icon's rectangle on the screen in global logical pixels (y down); empty when the tray
    // does not say.
    virtual QRect geometry() const = 0;

    // Called on each click on the item.
    void setOnActivated(std::function<void()> onActivated) { onActivated_ = std::move(onActivated); }

protected:
    void activated() const
    {
        if (onActivated_) {
            onActivated_();
        }
    }

private:
    std::function<void()> onActivated_;
};

// The desktop's system tray through Qt.
std::unique_ptr<TrayItem> makeSystemTrayItem();

}  // namespace quillora
