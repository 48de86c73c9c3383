#include "menubar/views/PaletteFollower.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <string>

#include "menubar/views/MenuSymbols.h"

namespace quillora {

namespace {

class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget& widget, std::function<void()> apply) : QObject(&widget), apply_(std::move(apply))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::PaletteChange) {
            apply_();
        }
        return false;
    }

private:
    std::function<void()> apply_;
};

// The symbol a widget shows, kept on the widget so that a later call changes it without a
// second follower.
struct ShownSymbol {
    std::string symbol;
    MenuColor color = MenuColor::label;
    double pointSize = 14;
};

constexpr const char* kShownSymbolFollower = "quilloraShownSymbolFollower";

class SymbolFollower final : public QObject {
public:
    SymbolFollower(QWidget& widget, std::function<void(const ShownSymbol&)> apply)
        : QObject(&widget), apply_(std::move(apply))
    {
        setObjectName(QString::fromLatin1(kShownSymbolFollower));
        widget.installEventFilter(this);
    }

    void show(ShownSymbol symbol)
    {
        shown_ = std::move(symbol);
        apply_(shown_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::PaletteChange) {
            apply_(shown_);
        }
        return false;
    }

private:
    std::function<void(const ShownSymbol&)> apply_;
    ShownSymbol shown_;
};

SymbolFollower* symbolFollowerOf(QWidget& widget)
{
    return widget.findChild<SymbolFollower*>(QString::fromLatin1(kShownSymbolFollower), Qt::FindDirectChildrenOnly);
}

void showSymbol(QWidget& widget, ShownSymbol symbol, std::function<void(const ShownSymbol&)> apply)
{
    SymbolFollower* follower = symbolFollowerOf(widget);
    if (follower == nullptr) {
        follower = new SymbolFollower(widget, std::move(apply));
    }
    follower->show(std::move(symbol));
}

}  // namespace

void followPalette(QWidget& widget, std::function<void()> apply)
{
    apply();
    new PaletteFollower(widget, std::move(apply));
}

void setPaletteSymbolIcon(QAbstractButton& button, std::string_view symbol, MenuColor color, double pointSize)
{
    showSymbol(button, {std::string(symbol), color, pointSize}, [&button](const ShownSymbol& shown) {
        const QColor tint = MenuColors::color(shown.color, button.palette());
        QIcon icon;
        for (const double ratio : {1.0, 2.0}) {
            icon.addPixmap(QPixmap::fromImage(MenuSymbols::image(shown.symbol, shown.pointSize, tint, ratio)));
        }
        button.setIcon(icon);
    });
}

void setPaletteSymbolPixmap(QLabel& label, std::string_view symbol, MenuColor color, double pointSize)
{
    showSymbol(label, {std::string(symbol), color, pointSize}, [&label](const ShownSymbol& shown) {
        const QColor tint = MenuColors::color(shown.color, label.palette());
        label.setPixmap(QPixmap::fromImage(MenuSymbols::image(shown.symbol, shown.pointSize, tint, 2.0)));
    });
}

void clearPaletteSymbolIcon(QAbstractButton& button)
{
    delete symbolFollowerOf(button);
    button.setIcon(QIcon());
}

}  // namespace quillora
