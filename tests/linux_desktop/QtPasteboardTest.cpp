#include "platform/linux/QtPasteboard.h"

#include "platform/linux/GLibMainExecutor.h"

#include "support/desktop/DesktopSuite.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"
#include "support/linux/QtApplicationForTests.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

using foundation::Bytes;
using testing::TestField;
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(QtPasteboardTest, "--no-a11y --wm");
QUILLORA_DESKTOP_SUITE(QtPasteboardWithoutApplicationTest, "--no-a11y");

std::unique_ptr<TestField> startField(TestFieldToolkit toolkit)
{
    TestFieldOptions options;
    options.qtAccessibility = false;
    return TestField::start(toolkit, options);
}

// The bytes that the Qt field reports for a format after "clipboard". The field reports on its
// own too (its window placed by the window manager, which on a busy machine may come just
// then), so the report's end is looked for among the lines, not only at their end.
std::optional<Bytes> reportedFormat(TestField& field, const std::string& format)
{
    const std::size_t before = field.lines().size();
    field.send("clipboard");
    std::size_t end = 0;
    if (!field.waitFor([&] {
            const std::vector<std::string>& lines = field.lines();
            for (std::size_t index = before; index < lines.size(); ++index) {
                if (lines[index] == "clipboard end") {
                    end = index;
                    return true;
                }
            }
            return false;
        })) {
        return std::nullopt;
    }
    const std::string prefix = "clipboard " + format + " ";
    for (std::size_t index = before; index < end; ++index) {
        const std::string& line = field.lines()[index];
        if (line.starts_with(prefix)) {
            const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(line.substr(prefix.size())));
            return Bytes(bytes.begin(), bytes.end());
        }
    }
    return std::nullopt;
}

Bytes pngBytes()
{
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 200, 30, 255));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(encoded.begin(), encoded.end());
}

class QtPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureX11QtApplication(); }

    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    QtPasteboard pasteboard;
};

TEST_F(QtPasteboardTest, WritesTextThatAnotherProgramPastes)
{
    auto field = startField(TestFieldToolkit::gtk);
    ASSERT_TRUE(pasteboard.clearContents());
    ASSERT_TRUE(pasteboard.setString("hello clipboard", Pasteboard::plainTextType));
    field->send("set multi ");
    field->send("focus multi");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "multi"; }));
    testing::XTestKeyboard keyboard;
    keyboard.press("Control_L");
    keyboard.type("v");
    keyboard.release("Control_L");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "hello clipboard"; }))
        << field->text("multi").value_or("(none)");
}

TEST_F(QtPasteboardTest, WritesSeveralItemsAsOneThatRoundTripsByteForByte)
{
    auto reader = startField(TestFieldToolkit::qt);
    const std::string text = "zwei Typen — ✓";
    const Bytes png = pngBytes();
    ASSERT_TRUE(pasteboard.clearContents());
    ASSERT_TRUE(pasteboard.writeItems(
        {{{Pasteboard::plainTextType, Bytes(text.begin(), text.end())}}, {{Pasteboard::pngType, png}}}));

    EXPECT_EQ(reportedFormat(*reader, "text/plain;charset=utf-8"), Bytes(text.begin(), text.end()));
    EXPECT_EQ(reportedFormat(*reader, "image/png"), png);
    // Read back as one item.
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].at(Pasteboard::plainTextType), Bytes(text.begin(), text.end()));
    EXPECT_EQ(items[0].at(Pasteboard::pngType), png);
}

TEST_F(QtPasteboardTest, CountsEachClearEachWriteAndAnotherProgramsCopy)
{
    auto field = startField(TestFieldToolkit::gtk);
    const int64_t start = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.clearContents());
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    ASSERT_TRUE(pasteboard.setString("one", Pasteboard::plainTextType));
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    ASSERT_TRUE(pasteboard.writeItems({{{Pasteboard::pngType, pngBytes()}}}));
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{Pasteboard::plainTextType, Pasteboard::pngType}));

    field->send("set single copied");
    field->send("select single 0 6");
    field->send("focus single");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single"; }));
    testing::XTestKeyboard keyboard;
    keyboard.press("Control_L");
    keyboard.type("c");
    keyboard.release("Control_L");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.plainText() == "copied"; }));
    ASSERT_TRUE(field->sync());
    EXPECT_EQ(pasteboard.changeCount(), start + 4);
}

// Another program that owns the clipboard with a text, on a connection and thread of its own,
// and counts the requests for it; one that does not answer them is stuck.
class ClipboardOwner {
public:
    explicit ClipboardOwner(std::string text, bool answers = true)
        : text_(std::move(text)), answers_(answers), display_(XOpenDisplay(nullptr))
    {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targets_ = XInternAtom(display_, "TARGETS", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        numbers_ = XInternAtom(display_, numbersTarget, False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { answer(); });
    }
    ~ClipboardOwner()
    {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // A target of 32-bit items besides the text, and its items (Xlib's longs).
    static constexpr const char* numbersTarget = "QUILLORA_TEST_NUMBERS";
    static inline const std::vector<long> numbers{7, 70000, -1};

    int requests() const { return requests_; }
    bool owns() const
    {
        Display* display = XOpenDisplay(nullptr);
        const bool owns = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) == window_;
        XCloseDisplay(display);
        return owns;
    }

private:
    void answer()
    {
        while (!stop_) {
            pollfd socket{ConnectionNumber(display_), POLLIN, 0};
            if (XPending(display_) == 0 && poll(&socket, 1, 20) <= 0) {
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != SelectionRequest) {
                continue;
            }
            ++requests_;
            if (!answers_) {
                continue;
            }
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property;
            if (request.target == targets_) {
                const Atom offered[] = {targets_, utf8_, numbers_};
                XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 3);
            } else if (request.target == utf8_) {
                XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
            } else if (request.target == numbers_) {
                XChangeProperty(display_, request.requestor, request.property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(numbers.data()),
                                static_cast<int>(numbers.size()));
            } else {
                reply.property = 0;
            }
            XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(display_);
        }
    }

    std::string text_;
    bool answers_ = true;
    Display* display_;
    Window window_ = 0;
    Atom clipboard_ = 0;
    Atom targets_ = 0;
    Atom utf8_ = 0;
    Atom numbers_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<int> requests_ = 0;
    std::thread thread_;
};

// Each read of another program's clipboard waits for that program: the reads of the keystrokes
// that follow one copy ask it once.
TEST_F(QtPasteboardTest, ReadsAnotherProgramsClipboardOncePerCopy)
{
    ASSERT_TRUE(pasteboard.setString("ours", Pasteboard::plainTextType));
    EXPECT_EQ(pasteboard.plainText(), "ours");
    ClipboardOwner owner("copied elsewhere");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.plainText() == "copied elsewhere"; }));
    const int asked = owner.requests();
    EXPECT_GT(asked, 0);
    for (int keystroke = 0; keystroke < 10; ++keystroke) {
        EXPECT_EQ(pasteboard.plainText(), "copied elsewhere");
        EXPECT_EQ(pasteboard.types(), std::vector<std::string>{Pasteboard::plainTextType});
    }
    const int afterTypes = owner.requests();
    for (int keystroke = 0; keystroke < 10; ++keystroke) {
        EXPECT_EQ(pasteboard.plainText(), "copied elsewhere");
        EXPECT_EQ(pasteboard.types(), std::vector<std::string>{Pasteboard::plainTextType});
    }
    EXPECT_EQ(owner.requests(), afterTypes) << "asked again though nothing changed";
    EXPECT_LE(afterTypes - asked, 4) << "the first look at the types asks for them once";
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The items of a 32-bit target of the clipboard as another program reads them; none when its
// owner refused them or did not answer within a second.
std::optional<std::vector<long>> clipboardItems(const char* target)
{
    Display* display = XOpenDisplay(nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "QUILLORA_TEST_READ", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target, False), property,
                      window, CurrentTime);
    XFlush(display);
    std::optional<std::vector<long>> items;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    XEvent event{};
    bool notified = false;
    while (!notified && std::chrono::steady_clock::now() < deadline) {
        pollfd socket{ConnectionNumber(display), POLLIN, 0};
        if (XPending(display) == 0 && poll(&socket, 1, 20) <= 0) {
            continue;
        }
        XNextEvent(display, &event);
        notified = event.type == SelectionNotify;
    }
    if (notified && event.xselection.property != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1024, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            format == 32) {
            const auto* longs = reinterpret_cast<const long*>(data);
            items = std::vector<long>(longs, longs + count);
        }
        XFree(data);
    }
    XCloseDisplay(display);
    return items;
}

// The program's own paste: the text is offered in place of another program's copy for as long as
// the pasting program takes to fetch it, whoever else reads the clipboard meanwhile, and the copy
// comes back, every target of it, once the paste has fetched the text.
TEST_F(QtPasteboardTest, APasteOffersTheTextUntilTheFieldFetchedItThenTheCopyComesBack)
{
    auto reader = startField(TestFieldToolkit::qt);
    auto field = startField(TestFieldToolkit::gtk);
    field->send("set multi ");
    field->send("focus multi");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "multi"; }));
    const ClipboardOwner owner("copied elsewhere");
    ASSERT_TRUE(waitUntil([&] { return owner.owns(); }));
    const int64_t before = pasteboard.changeCount();

    ASSERT_TRUE(pasteboard.lendForPaste("pasted text"));
    EXPECT_EQ(pasteboard.changeCount(), before + 2) << "a clear and a write";
    // Another program that reads the clipboard is not the paste; the paste key comes late, as to
    // a busy program.
    EXPECT_EQ(reportedFormat(*reader, "text/plain"), bytesOf("pasted text"));
    waitUntil([] { return false; }, 0.5);
    EXPECT_EQ(reportedFormat(*reader, "text/plain"), bytesOf("pasted text"));
    testing::XTestKeyboard keyboard;
    keyboard.press("Control_L");
    keyboard.type("v");
    keyboard.release("Control_L");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "pasted text"; }))
        << field->text("multi").value_or("(none)");

    EXPECT_TRUE(waitUntil([&] { return reportedFormat(*reader, "text/plain") == bytesOf("copied elsewhere"); }));
    EXPECT_EQ(pasteboard.plainText(), "copied elsewhere");
    EXPECT_EQ(clipboardItems(ClipboardOwner::numbersTarget), ClipboardOwner::numbers) << "a target of 32-bit items";
    EXPECT_EQ(pasteboard.changeCount(), before + 4) << "and a clear and a write back";
    keyboard.press("Control_L");
    keyboard.type("v");
    keyboard.release("Control_L");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "pasted textcopied elsewhere"; }))
        << field->text("multi").value_or("(none)");
}

TEST_F(QtPasteboardTest, ACopyMadeDuringAPasteIsKeptAndAStuckOwnerRefusesThePasteAtOnce)
{
    auto reader = startField(TestFieldToolkit::qt);
    {
        const ClipboardOwner owner("copied before");
        ASSERT_TRUE(waitUntil([&] { return owner.owns(); }));
        ASSERT_TRUE(pasteboard.lendForPaste("pasted text"));
        const ClipboardOwner later("copied meanwhile");
        ASSERT_TRUE(waitUntil([&] { return later.owns(); }));
        // The paste did not go out after all: what was copied meanwhile stays.
        pasteboard.returnLoan();
        EXPECT_TRUE(later.owns());
        EXPECT_EQ(reportedFormat(*reader, "text/plain"), bytesOf("copied meanwhile"));
    }

    // An owner that never answers: the paste is refused within the bound, and its copy stays.
    const ClipboardOwner stuck("never given", false);
    ASSERT_TRUE(waitUntil([&] { return stuck.owns(); }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pasteboard.lendForPaste("pasted text"));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("a paste over a stuck owner was refused after %.0f ms\n", waited * 1000);
    EXPECT_LT(waited, 1.0) << "the main thread waited for the stuck owner";
    EXPECT_GT(stuck.requests(), 0);
    EXPECT_TRUE(stuck.owns());
}

TEST_F(QtPasteboardTest, APasteRightAfterAStuckOwnerTookOurCopyIsRefusedAtOnce)
{
    // This process offers a copy through Qt; another program takes the clipboard and never
    // answers, and the paste comes before Qt has handled the loss (nothing runs this thread's
    // loop in between), as on a busy machine. Qt would fetch that program's contents, for 5 s.
    ASSERT_TRUE(pasteboard.setString("ours", Pasteboard::plainTextType));
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->ownsClipboard(); }));
    const ClipboardOwner stuck("never given", false);
    while (!stuck.owns()) {}
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard()) << "Qt heard of the loss already";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pasteboard.lendForPaste("pasted text"));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 1.0) << "the main thread waited for the stuck owner";
    EXPECT_TRUE(stuck.owns()) << "its copy stays";
}

TEST(QtPasteboardWithoutApplicationTest, RefusesWritesAndKeepsTheCount)
{
    ASSERT_EQ(QGuiApplication::instance(), nullptr);
    QtPasteboard pasteboard;
    const int64_t before = pasteboard.changeCount();
    EXPECT_FALSE(pasteboard.clearContents());
    EXPECT_FALSE(pasteboard.setString("text", Pasteboard::plainTextType));
    EXPECT_FALSE(pasteboard.writeItems({{{Pasteboard::plainTextType, Bytes{'a'}}}}));
    EXPECT_EQ(pasteboard.changeCount(), before);
}

}  // namespace
}  // namespace quillora::platform
