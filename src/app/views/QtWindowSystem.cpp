#include "app/views/QtWindowSystem.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <sstream>
#include <utility>

#include "app/views/QtApplicationObject.h"
#include "app/views/QtHostedViews.h"
#include "overlay/views/QtScreenGeometry.h"

namespace quillora {

namespace {

// The top-level widget of a window: reports its closing and moves the window on a press on
// its background when asked to.
class HostWidget final : public QWidget {
public:
    std::function<void()> onClose;
    bool movableByBackground = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (onClose) {
            onClose();
        }
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (movableByBackground && event->button() == Qt::LeftButton && windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

Qt::WindowFlags flagsOf(const platform::WindowStyle& style)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (style.titled) {
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    }
    if (style.closable) {
        flags |= Qt::WindowCloseButtonHint;
    }
    if (style.miniaturizable) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (style.resizable) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

std::string describeFrame(const foundation::Rect& frame)
{
    std::ostringstream text;
    text << frame.minX() << ' ' << frame.minY() << ' ' << (frame.maxX() - frame.minX()) << ' '
         << (frame.maxY() - frame.minY());
    return text.str();
}

std::optional<foundation::Rect> parseFrame(const std::string& text)
{
    std::istringstream stream(text);
    foundation::Rect frame;
    if (!(stream >> frame.x >> frame.y >> frame.width >> frame.height) || frame.width <= 0 || frame.height <= 0) {
        return std::nullopt;
    }
    return frame;
}

class QtWindow final : public platform::Window, public std::enable_shared_from_this<QtWindow> {
public:
    QtWindow(platform::WindowConfiguration configuration, std::unique_ptr<platform::HostedView> view, QWidget* content,
             std::weak_ptr<platform::WindowDelegate> delegate, platform::UserDefaults& defaults)
        : configuration_(std::move(configuration)), view_(std::move(view)), delegate_(std::move(delegate)),
          defaults_(defaults)
    {
        widget_.setWindowFlags(flagsOf(configuration_.style));
        widget_.setWindowTitle(QString::fromStdString(configuration_.title));
        widget_.setAttribute(Qt::WA_DeleteOnClose, false);
        widget_.movableByBackground = configuration_.movableByWindowBackground;
        auto* layout = new QVBoxLayout(&widget_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        QSize size(static_cast<int>(configuration_.contentSize.width),
                   static_cast<int>(configuration_.contentSize.height));
        if (!configuration_.style.resizable) {
            // Fixed, yet never smaller than its content needs: the content's texts would be cut.
            size = size.expandedTo(content->minimumSizeHint());
        }
        if (configuration_.style.resizable) {
            if (configuration_.minimumContentSize) {
                widget_.setMinimumSize(static_cast<int>(configuration_.minimumContentSize->width),
                                       static_cast<int>(configuration_.minimumContentSize->height));
            }
            widget_.resize(size);
        } else {
            widget_.setFixedSize(size);
        }
        if (configuration_.centered) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect geometry(QPoint(), size);
                geometry.moveCenter(screen->availableGeometry().center());
                widget_.move(geometry.topLeft());
            }
        }
        pendingFrame_ = savedFrame();
    }

    ~QtWindow() override { widget_.onClose = nullptr; }

    void connect()
    {
        widget_.onClose = [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->willClose();
        };
    }

    QWidget& widget() { return widget_; }

    std::uint64_t identifier() const override { return QtApplicationObject::identifier(widget_); }
    platform::HostedView& contentView() override { return *view_; }
    foundation::Rect frame() const override { return yUpFrameOfQtGeometry(QRectF(widget_.frameGeometry())); }
    foundation::Rect contentLayoutRect() const override
    {
        return {0, 0, static_cast<double>(widget_.width()), static_cast<double>(widget_.height())};
    }
    std::optional<foundation::Rect> screenVisibleFrame() const override
    {
        const QScreen* screen = widget_.screen();
        return screen != nullptr ? std::optional(yUpFrameOfQtGeometry(QRectF(screen->availableGeometry())))
                                 : std::nullopt;
    }
    void setFrame(foundation::Rect frame, bool display, bool) override
    {
        // The frame includes what the window manager draws around the content.
        const QRect outer = widget_.frameGeometry();
        const QRect inner = widget_.geometry();
        const QMargins chrome(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
        const QRect content = qtGeometryOfYUpFrame(frame).toAlignedRect().marginsRemoved(chrome);
        if (!configuration_.style.resizable) {
            widget_.setFixedSize(content.size());
        }
        widget_.setGeometry(content);
        if (display) {
            widget_.update();
        }
    }
    void show() override
    {
        // Most window managers give a newly mapped window the X input focus; the keys the user
        // types into another application's field would then come here.
        if (!widget_.isVisible()) {
            widget_.setAttribute(Qt::WA_ShowWithoutActivating, true);
        }
        showWidget();
    }
    // Qt windows have no toolbar of their own.
    void hideToolbar() override {}
    void makeKeyAndOrderFront() override
    {
        // A window mapped without activation would ask the window manager for the focus only
        // afterwards, which some refuse as focus stealing.
        widget_.setAttribute(Qt::WA_ShowWithoutActivating, false);
        showWidget();
        widget_.raise();
        widget_.activateWindow();
    }
    void close() override { widget_.close(); }
    bool isVisible() const override { return widget_.isVisible(); }

private:
    // The saved frame is set once the window is shown, when the window manager's frame around
    // the content is known.
    void showWidget()
    {
        widget_.show();
        if (const std::optional<foundation::Rect> frame = std::exchange(pendingFrame_, std::nullopt)) {
            setFrame(*frame, false, false);
        }
    }

    std::string frameKey() const
    {
        return std::string(QtWindowSystem::frameKeyPrefix) + configuration_.frameAutosaveName;
    }

    std::optional<foundation::Rect> savedFrame() const
    {
        if (configuration_.frameAutosaveName.empty()) {
            return std::nullopt;
        }
        const std::optional<std::string> text = defaults_.stringValue(frameKey());
        return text ? parseFrame(*text) : std::nullopt;
    }

    void willClose()
    {
        // The delegate may let go of the window while it hears of the closing.
        const std::shared_ptr<QtWindow> keepAlive = shared_from_this();
        if (!configuration_.frameAutosaveName.empty()) {
            defaults_.set(frameKey(), describeFrame(frame()));
        }
        if (const auto delegate = delegate_.lock()) {
            delegate->windowWillClose(*this);
        }
    }

    const platform::WindowConfiguration configuration_;
    std::unique_ptr<platform::HostedView> view_;
    std::weak_ptr<platform::WindowDelegate> delegate_;
    platform::UserDefaults& defaults_;
    HostWidget widget_;
    std::optional<foundation::Rect> pendingFrame_;
};

}  // namespace

QtWindowSystem::QtWindowSystem(platform::UserDefaults& standardDefaults, WidgetMaker makeWidget)
    : defaults_(standardDefaults), makeWidget_(makeWidget ? std::move(makeWidget) : QtHostedViews::makeWidget)
{
}

std::shared_ptr<platform::Window> QtWindowSystem::makeWindow(platform::WindowConfiguration configuration,
                                                             std::unique_ptr<platform::HostedView> view,
                                                             std::weak_ptr<platform::WindowDelegate> delegate)
{
    QWidget* content = makeWidget_(*view);
    auto window =
        std::make_shared<QtWindow>(std::move(configuration), std::move(view), content, std::move(delegate), defaults_);
    window->connect();
    return window;
}

std::optional<foundation::Rect> QtWindowSystem::mainScreenVisibleFrame() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? std::optional(yUpFrameOfQtGeometry(QRectF(screen->availableGeometry()))) : std::nullopt;
}

QWidget* QtWindowSystem::widget(platform::Window& window)
{
    auto* qt = dynamic_cast<QtWindow*>(&window);
    return qt != nullptr ? &qt->widget() : nullptr;
}

}  // namespace quillora
