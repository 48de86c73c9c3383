#include "overlay/views/QtClickThroughPanels.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRectF>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "overlay/GhostSuggestionView.h"
#include "overlay/views/GhostSuggestionPainter.h"
#include "overlay/views/PanelDrawingPainter.h"
#include "overlay/views/QtScreenGeometry.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

// Last: Xlib defines macros (None, Bool, Status) that Qt uses as names.
#include <X11/Xlib.h>

namespace quillora {

namespace {

class PanelWidget;

}  // namespace

struct QtClickThroughPanels::Registry {
    std::vector<PanelWidget*> widgets;
    // The last window of the application other than a panel that had the focus.
    QPointer<QWindow> lastFocus;
    QMetaObject::Connection focusConnection;

    bool isPanel(const QWindow* window) const;
};

namespace {

// How long a show waits for the server to name the compositing manager.
constexpr auto compositingAnswerLimit = std::chrono::milliseconds(100);

// What the server last said of the compositing manager, on Qt's connection.
struct CompositingAnswers {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    std::optional<bool> running;
};

// The reply to a request on Qt's connection, waited for `compositingAnswerLimit` at most (else
// discarded): Qt's own thread reads that connection, so the socket need not wake this one when
// the reply comes, and the wait looks at XCB's queue every millisecond instead.
void* boundedReply(xcb_connection_t* connection, unsigned int sequence)
{
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + compositingAnswerLimit;
    while (true) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, &reply, &error) != 0) {
            std::free(error);
            return reply;
        }
        if (xcb_connection_has_error(connection) != 0) {
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            xcb_discard_reply(connection, sequence);
            return nullptr;
        }
        pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&socket, 1, 1);
    }
}

}  // namespace

bool isUncompositedX11()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (display == nullptr || connection == nullptr) {
        return false;
    }
    // Asked anew at each call, as a compositing manager may come or go at any time, but never
    // waited for beyond a bound, after which the last answer serves: Xlib's XGetSelectionOwner
    // on Qt's connection would wait for a stalled server as long as it stalls.
    static CompositingAnswers answers;
    if (answers.connection != connection) {
        answers = CompositingAnswers{.connection = connection};
    }
    if (answers.selection == XCB_ATOM_NONE) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(XDefaultScreen(display));
        const xcb_intern_atom_cookie_t interned =
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
        if (auto* atom = static_cast<xcb_intern_atom_reply_t*>(boundedReply(connection, interned.sequence))) {
            answers.selection = atom->atom;
            std::free(atom);
        }
    }
    if (answers.selection != XCB_ATOM_NONE) {
        const xcb_get_selection_owner_cookie_t asked = xcb_get_selection_owner(connection, answers.selection);
        if (auto* owner = static_cast<xcb_get_selection_owner_reply_t*>(boundedReply(connection, asked.sequence))) {
            answers.running = owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
    }
    // Never known: cut to the ink, which shows right either way, rather than risk black corners.
    return !answers.running.value_or(false);
}

namespace {

class PanelWidget final : public QWidget {
public:
    PanelWidget(int level, platform::TextMeasurer& measurer)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                               Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
          level_(level), measurer_(measurer)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    int level() const { return level_; }
    const std::shared_ptr<const platform::PanelContent>& content() const { return content_; }
    void setContent(std::shared_ptr<const platform::PanelContent> content)
    {
        content_ = std::move(content);
        updateMask();
        update();
        announceContent();
    }

    // What the content says, for assistive technology (see PanelAccessible).
    const QString& spokenText() const { return spokenText_; }
    const QString& spokenHint() const { return spokenHint_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintContent(painter);
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
            updateMask();
            update();
        }
        QWidget::changeEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        updateMask();
        QWidget::resizeEvent(event);
    }

    void showEvent(QShowEvent* event) override
    {
        // Asked at each show, then kept while the panel is on the screen: a change of its content
        // (the ghost at every key) makes no round trip to the server.
        uncomposited_ = isUncompositedX11();
        updateMask();
        QWidget::showEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        uncomposited_.reset();
        QWidget::hideEvent(event);
    }

private:
    // Tells assistive technology of a new text in one update that carries the old and the new
    // text, then of the name that follows it; the hint as a new description. Listeners hear
    // them in the order the panel changed, before it shows.
    void announceContent()
    {
        const QString text = content_ ? QString::fromStdString(content_->accessibleText()) : QString();
        const QString hint = content_ ? QString::fromStdString(content_->accessibleHint()) : QString();
        const QString before = std::exchange(spokenText_, text);
        const bool hintChanged = std::exchange(spokenHint_, hint) != hint;
        if (!QAccessible::isActive()) {
            return;
        }
        if (before != text) {
            QAccessibleTextUpdateEvent update(this, 0, before, text);
            QAccessible::updateAccessibility(&update);
            QAccessibleEvent named(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
        if (hintChanged) {
            QAccessibleEvent described(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&described);
        }
    }

    void paintContent(QPainter& painter)
    {
        if (!content_) {
            return;
        }
        if (const auto* ghost = dynamic_cast<const GhostSuggestionView*>(content_.get())) {
            paintGhostSuggestion(painter, *ghost, colorScheme(palette()), measurer_);
        } else if (const auto* drawn = dynamic_cast<const DrawnPanelContent*>(content_.get())) {
            paintPanelDrawing(painter, drawn->drawing(measurer_, panelAppearance(palette())));
        }
    }

    // Without a compositing manager the X server shows a translucent window's pixels as they
    // are, the transparent ones black: the window is then cut to the pixels its content covers
    // at least half.
    void updateMask()
    {
        if (!content_ || size().isEmpty() || !(uncomposited_ ? *uncomposited_ : isUncompositedX11())) {
            clearMask();
            return;
        }
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintContent(painter);
        }
        setMask(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
    }

    int level_;
    platform::TextMeasurer& measurer_;
    std::shared_ptr<const platform::PanelContent> content_;
    // Whether no compositing manager ran when the panel was shown; none while hidden.
    std::optional<bool> uncomposited_;
    QString spokenText_;
    QString spokenHint_;
};

// A panel as assistive technology sees it. One whose content says something (the ghost text) is
// a tool tip, the role of text shown beside the caret that never takes the focus, whose name
// and read-only text are what it shows and whose description is its hint: screen-reader users
// learn of a suggestion as others see it. Another panel is the window it is, named by its title.
class PanelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PanelAccessible(PanelWidget* panel) : QAccessibleWidget(panel, QAccessible::Window) {}

    QAccessible::Role role() const override
    {
        return panel()->spokenText().isEmpty() ? QAccessible::Window : QAccessible::ToolTip;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && !panel()->spokenText().isEmpty()) {
            return panel()->spokenText();
        }
        if (kind == QAccessible::Description && !panel()->spokenHint().isEmpty()) {
            return panel()->spokenHint();
        }
        return QAccessibleWidget::text(kind);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // Read-only text without a caret or a selection.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return panel()->spokenText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(panel()->spokenText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    const PanelWidget* panel() const { return static_cast<const PanelWidget*>(widget()); }
};

QAccessibleInterface* panelAccessible(const QString&, QObject* object)
{
    auto* panel = dynamic_cast<PanelWidget*>(object);
    return panel != nullptr ? new PanelAccessible(panel) : nullptr;
}

class QtClickThroughPanel final : public platform::ClickThroughPanel {
public:
    QtClickThroughPanel(int level, platform::TextMeasurer& measurer,
                        std::shared_ptr<QtClickThroughPanels::Registry> registry)
        : widget_(level, measurer), measurer_(measurer), registry_(std::move(registry))
    {
        registry_->widgets.push_back(&widget_);
    }

    ~QtClickThroughPanel() override { std::erase(registry_->widgets, &widget_); }

    PanelWidget& widget() { return widget_; }

    void setContent(std::shared_ptr<const platform::PanelContent> content) override
    {
        widget_.setContent(std::move(content));
    }

    void setFrame(foundation::Rect frame, bool display) override
    {
        frame_ = frame;
        widget_.setGeometry(qtGeometryOfYUpFrame(frame).toAlignedRect());
        if (display) {
            widget_.repaint();
        }
    }

    void orderFrontRegardless() override
    {
        widget_.show();
        widget_.raise();
        // The panels above this one's level go back above it, lowest level first.
        std::vector<PanelWidget*> above;
        for (PanelWidget* other : registry_->widgets) {
            if (other != &widget_ && other->level() > widget_.level() && other->isVisible()) {
                above.push_back(other);
            }
        }
        std::stable_sort(above.begin(), above.end(),
                         [](const PanelWidget* a, const PanelWidget* b) { return a->level() < b->level(); });
        for (PanelWidget* other : above) {
            other->raise();
        }
    }

    void orderOut() override { widget_.hide(); }

    bool isVisible() const override { return widget_.isVisible(); }
    foundation::Rect frame() const override { return frame_; }

    foundation::Size fittingSize() const override
    {
        const auto& content = widget_.content();
        return content ? content->idealSize(measurer_) : foundation::Size{};
    }

private:
    PanelWidget widget_;
    platform::TextMeasurer& measurer_;
    std::shared_ptr<QtClickThroughPanels::Registry> registry_;
    foundation::Rect frame_{0, 0, 10, 10};
};

}  // namespace

bool QtClickThroughPanels::Registry::isPanel(const QWindow* window) const
{
    return std::any_of(widgets.begin(), widgets.end(),
                       [window](const PanelWidget* widget) { return widget->windowHandle() == window; });
}

ColorScheme colorScheme(const QPalette& palette) { return panelAppearance(palette).colorScheme; }

QtClickThroughPanels::QtClickThroughPanels(platform::TextMeasurer& measurer)
    : measurer_(measurer), registry_(std::make_shared<Registry>())
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    // Window systems that ignore the panels' hints (the offscreen platform activates every
    // window it shows) may still hand a panel the focus: it goes straight back to the window
    // that had it, so typing never lands in a panel.
    registry_->lastFocus = QGuiApplication::focusWindow();
    registry_->focusConnection = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                                  [registry = std::weak_ptr<Registry>(registry_)](QWindow* window) {
                                                      const std::shared_ptr<Registry> live = registry.lock();
                                                      if (!live || window == nullptr) {
                                                          return;
                                                      }
                                                      if (!live->isPanel(window)) {
                                                          live->lastFocus = window;
                                                      } else if (live->lastFocus) {
                                                          live->lastFocus->requestActivate();
                                                      }
                                                  });
}

QtClickThroughPanels::~QtClickThroughPanels() { QObject::disconnect(registry_->focusConnection); }

std::unique_ptr<platform::ClickThroughPanel> QtClickThroughPanels::makePanel(int level, std::string title)
{
    auto panel = std::make_unique<QtClickThroughPanel>(level, measurer_, registry_);
    panel->widget().setWindowTitle(QString::fromStdString(title));
    // 10 x 10 points at the origin: the bottom-left corner of the primary screen.
    panel->widget().setGeometry(qtGeometryOfYUpFrame({0, 0, 10, 10}).toAlignedRect());
    return panel;
}

QWidget* QtClickThroughPanels::widget(const platform::ClickThroughPanel& panel)
{
    auto* qt = dynamic_cast<const QtClickThroughPanel*>(&panel);
    return qt != nullptr ? &const_cast<QtClickThroughPanel*>(qt)->widget() : nullptr;
}

}  // namespace quillora
