#include "support/desktop/StatusNotifierWatcher.h"

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "menubar/views/TrayItem.h"

#include "linux_desktop/QtWidgetsApplicationOnX11.h"
#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(TrayHostTest, "--no-a11y");
// Qt decides once per process whether a tray host is there: a suite of its own.
QUILLORA_DESKTOP_SUITE(NoTrayHostTest, "--no-a11y");

// The program's tray item on a desktop with a StatusNotifierItem host (the tests' own): the tray
// is found, the item registers with its tooltip and pixels, and the host's Activate is a click.
TEST(TrayHostTest, TheTrayItemShowsInTheHostAndTakesItsClicks)
{
    StatusNotifierWatcher watcher;
    ensureQtApplicationOnX11();
    const std::unique_ptr<TrayItem> tray = makeSystemTrayItem();
    ASSERT_TRUE(tray->isSystemTrayAvailable());
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(Qt::red);
    tray->setIcon(QIcon(QPixmap::fromImage(image)));
    tray->setToolTip("Quillora");
    int activations = 0;
    tray->setOnActivated([&] { ++activations; });
    tray->setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return !watcher.items().empty(); }));
    const std::string item = watcher.items().front();
    EXPECT_EQ(watcher.toolTipTitle(item), "Quillora");
    const auto pixmap = watcher.iconPixmap(item);
    std::printf("item %s pixmap %d name %s\n", item.c_str(), pixmap ? pixmap->width : -1,
                watcher.iconName(item).c_str());
    EXPECT_TRUE(watcher.activate(item, 10, 10));
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
}

// Without a host (and without an XEmbed tray) there is no tray: the program shows its own window.
TEST(NoTrayHostTest, WithoutAHostThereIsNoTray)
{
    ensureQtApplicationOnX11();
    EXPECT_FALSE(makeSystemTrayItem()->isSystemTrayAvailable());
}

}  // namespace
}  // namespace quillora::testing
