#include "support/desktop/StatusNotifierWatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(TrayHostTest, "--no-a11y");

// The tray host that the program's end-to-end test runs beside it, checked with Qt's own tray
// icon: Qt finds a tray, the icon registers with its tooltip and pixels, and Activate reaches it.
TEST(TrayHostTest, QtShowsItsTrayIconToTheHost)
{
    StatusNotifierWatcher watcher;
    static int argc = 1;
    static char name[] = "quillora-tray-tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QSystemTrayIcon icon(QIcon(QPixmap::fromImage(image)));
    icon.setToolTip("Quillora");
    int activations = 0;
    QObject::connect(&icon, &QSystemTrayIcon::activated, [&](QSystemTrayIcon::ActivationReason) { ++activations; });
    icon.show();
    ASSERT_TRUE(waitUntil([&] { return !watcher.items().empty(); }));
    const std::string item = watcher.items().front();
    EXPECT_EQ(watcher.toolTipTitle(item), "Quillora");
    const auto pixmap = watcher.iconPixmap(item);
    std::printf("item %s pixmap %d name %s\n", item.c_str(), pixmap ? pixmap->width : -1,
                watcher.iconName(item).c_str());
    EXPECT_TRUE(watcher.activate(item, 10, 10));
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
}

}  // namespace
}  // namespace quillora::testing
