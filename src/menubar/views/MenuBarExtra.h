#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace quillora {

class MenuBarStatusLabelViewWidget;
class MenuBarView;
class MenuBarViewWidget;
class TrayItem;

// The popover's window: a frameless popup that closes on Escape and on a click outside it. Its
// class name contains "StatusItem", by which the manual update check finds it to close it first.
class StatusItemPopoverWindow final : public QWidget {
    Q_OBJECT

public:
    explicit StatusItemPopoverWindow(QWidget* parent = nullptr);

    // Where and when (uptime) the last click outside closed it.
    struct OutsideClose {
        QPoint position;
        double uptime = 0;
    };
    const std::optional<OutsideClose>& lastOutsideClose() const { return lastOutsideClose_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<OutsideClose> lastOutsideClose_;
};

// Where the popup goes: centred on the anchor (the tray icon, or the pointer), below it when the
// anchor lies in the upper half of its screen and above it otherwise, inside the screen's
// available area. Rectangles in global logical pixels, y down.
QRect statusItemPopupGeometry(QSize popupSize, QRect anchor, QRect screenGeometry, QRect availableGeometry);

// The application's menu-bar extra: the tray item, whose icon and tooltip are the label's tray
// form, and the popup that a click on it opens and the next one closes. Without a system tray
// the item is not shown and one line is logged; `hasSystemTray` then says false, and the
// application shows its own window instead. Main thread only; the view must outlive it.
class MenuBarExtra final {
public:
    using Log = std::function<void(std::string_view)>;

    // Without a log, the line goes to the debug output.
    MenuBarExtra(MenuBarView& view, std::unique_ptr<TrayItem> trayItem, Log log = nullptr);
    ~MenuBarExtra();
    MenuBarExtra(const MenuBarExtra&) = delete;
    MenuBarExtra& operator=(const MenuBarExtra&) = delete;

    static constexpr double reopenGuardSeconds = 0.5;

    bool hasSystemTray() const { return hasSystemTray_; }
    void togglePopover();
    void showPopover();
    void closePopover();
    bool isPopoverShown() const;

    StatusItemPopoverWindow* popup() const { return popup_; }
    MenuBarViewWidget* body() const { return body_; }
    MenuBarStatusLabelViewWidget* label() const { return label_.get(); }
    TrayItem& trayItem() const { return *tray_; }

private:
    void updateTrayItem();

    MenuBarView& view_;
    std::unique_ptr<TrayItem> tray_;
    std::unique_ptr<MenuBarStatusLabelViewWidget> label_;
    QPointer<StatusItemPopoverWindow> popup_;
    MenuBarViewWidget* body_ = nullptr;
    bool hasSystemTray_ = false;
};

}  // namespace quillora
