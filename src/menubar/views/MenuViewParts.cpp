#include "menubar/views/MenuViewParts.h"

#include "platform/linux/QtText.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuAssetImages.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "menubar/views/PaletteFollower.h"

namespace quillora {

namespace {

// A text without a line limit still needs a count for the label.
constexpr int kUnlimitedLines = 100;

}  // namespace

QColor menuTintColor(MenuTint tint, const QPalette& palette)
{
    switch (tint) {
    case MenuTint::primary: return MenuColors::color(MenuColor::label, palette);
    case MenuTint::secondary: return MenuColors::color(MenuColor::secondaryLabel, palette);
    case MenuTint::accent: return MenuColors::color(MenuColor::accent, palette);
    case MenuTint::green: return MenuColors::color(MenuColor::green, palette);
    case MenuTint::orange: return MenuColors::color(MenuColor::orange, palette);
    case MenuTint::red: return MenuColors::color(MenuColor::red, palette);
    }
    return MenuColors::color(MenuColor::label, palette);
}

// --- SymbolView -----------------------------------------------------------------------------

SymbolView::SymbolView(std::string_view symbol, double pointSize, MenuTint tint, double frameWidth, QWidget* parent)
    : QWidget(parent), symbol_(symbol), pointSize_(pointSize), tint_(tint)
{
    setFixedWidth(static_cast<int>(frameWidth));
    setMinimumHeight(static_cast<int>(pointSize + 2));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(std::string_view symbol, MenuTint tint)
{
    if (symbol == symbol_ && tint == tint_) {
        return;
    }
    symbol_ = symbol;
    tint_ = tint;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MenuSymbols::paint(painter, rect(), symbol_, pointSize_, menuTintColor(tint_, palette()));
}

// --- Texts ----------------------------------------------------------------------------------

LineLimitedLabel* menuText(const QString& text, double size, QFont::Weight weight, MenuTint tint, int lines,
                           QWidget* parent)
{
    auto* label = new LineLimitedLabel(text, lines > 0 ? lines : kUnlimitedLines, parent);
    label->setFont(MenuPainters::font(label->font(), size, weight));
    setMenuTextTint(label, tint);
    return label;
}

void setMenuTextTint(LineLimitedLabel* label, MenuTint tint)
{
    label->setTextColor([tint](const QPalette& palette) { return menuTintColor(tint, palette); });
    label->setProperty("menuTint", static_cast<int>(tint));
}

// --- BorderlessButton -----------------------------------------------------------------------

BorderlessButton::BorderlessButton(const QString& title, std::string_view symbol, double size, QFont::Weight weight,
                                   MenuTint tint, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), tint_(tint)
{
    setText(title);
    setFont(MenuPainters::font(font(), size, weight));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QSize BorderlessButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(text()) + 4;
    if (!symbol_.empty()) {
        width += metrics.height() + 4;
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 4))};
}

void BorderlessButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = menuTintColor(tint_, palette());
    if (!isEnabled()) {
        color = MenuColors::color(MenuColor::tertiaryLabel, palette());
    } else if (isDown()) {
        color.setAlphaF(color.alphaF() * 0.6F);
    }
    QRectF area = QRectF(rect()).adjusted(2, 0, -2, 0);
    if (!symbol_.empty()) {
        const double side = QFontMetricsF(font()).height();
        MenuSymbols::paint(painter, QRectF(area.left(), area.center().y() - side / 2, side, side), symbol_,
                           font().pointSizeF(), color);
        area.setLeft(area.left() + side + 4);
    }
    painter.setPen(color);
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter, text());
}

// --- SystemImageLabel ---------------------------------------------------------------------

SystemImageLabel::SystemImageLabel(const QString& title, std::string_view symbol, double size, QWidget* parent)
    : QWidget(parent), symbol_(new SymbolView(symbol, size, MenuTint::primary, size + 6, this)),
      title_(menuText(title, size, QFont::Normal, MenuTint::primary, 1, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

QString SystemImageLabel::title() const { return title_->text(); }

QIcon menuSymbolIcon(std::string_view symbol, const QPalette& palette)
{
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        icon.addPixmap(
            QPixmap::fromImage(MenuSymbols::image(symbol, 16, MenuColors::color(MenuColor::label, palette), ratio)));
    }
    return icon;
}

// --- AppIconTile ----------------------------------------------------------------------------

AppIconTile::AppIconTile(double side, double outerRadius, double innerRadius, double frame, QWidget* parent)
    : QWidget(parent), side_(side), outerRadius_(outerRadius), innerRadius_(innerRadius)
{
    setFixedSize(static_cast<int>(frame), static_cast<int>(frame));
}

void AppIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const QPainterPath outline = MenuPainters::roundedRect(square, outerRadius_);
    MenuPainters::paintMaterial(painter, outline, palette(), false);
    QColor rim = Qt::white;
    rim.setAlphaF(0.28F);
    MenuPainters::strokeRim(painter, outline, rim, 0.7);
    const QRectF icon(rect().center().x() + 0.5 - side_ / 2, rect().center().y() + 0.5 - side_ / 2, side_, side_);
    painter.setClipPath(MenuPainters::roundedRect(icon, innerRadius_));
    painter.drawImage(icon, menuAssetImage("WelcomeAppIcon"));
}

// --- MoreMenuButton -------------------------------------------------------------------------

MoreMenuButton::MoreMenuButton(Form form, std::function<void(const MenuEntry&)> perform, QWidget* parent)
    : QToolButton(parent), form_(form), perform_(std::move(perform))
{
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    // A disabled entry says why in its tool tip.
    menu()->setToolTipsVisible(true);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    if (form_ == Form::compact) {
        setFixedSize(30, 30);
        setToolTip(QStringLiteral("More"));
        setAccessibleName(QStringLiteral("More"));
        // No menu indicator: the button draws only its symbol.
        setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    } else {
        setText(QStringLiteral("More"));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setFont(MenuPainters::font(font(), 12, QFont::Normal));
    }
    // The menu is a window of its own: it takes the button's palette, and the symbols follow it.
    menu()->setAttribute(Qt::WA_WindowPropagation);
    followPalette(*this, [this] {
        if (form_ == Form::detailed) {
            setIcon(menuSymbolIcon(CompactMenuPresentation::moreSymbol, palette()));
        }
        for (QAction* action : menu()->actions()) {
            const QVariant symbol = action->property("menuSymbol");
            if (symbol.isValid()) {
                action->setIcon(menuSymbolIcon(symbol.toString().toStdString(), palette()));
            }
        }
    });
}

void MoreMenuButton::setEntries(const std::vector<MenuEntry>& entries)
{
    if (entries == entries_) {
        return;
    }
    entries_ = entries;
    QMenu* items = menu();
    items->clear();
    for (const MenuEntry& entry : entries_) {
        if (entry.isSeparator) {
            items->addSeparator();
            continue;
        }
        QAction* action = items->addAction(QString::fromStdString(entry.title));
        if (!entry.symbol.empty()) {
            action->setIcon(menuSymbolIcon(entry.symbol, palette()));
            action->setProperty("menuSymbol", platform::qtText(entry.symbol));
        }
        if (!entry.shortcut.empty()) {
            action->setShortcut(QKeySequence(platform::qtText(entry.shortcut)));
            // Shown in the menu; the popover's own shortcut handles it while the menu is closed.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        action->setEnabled(entry.enabled);
        action->setToolTip(QString::fromStdString(entry.toolTip));
        connect(action, &QAction::triggered, this, [this, entry] {
            if (perform_) {
                perform_(entry);
            }
        });
    }
}

void MoreMenuButton::paintEvent(QPaintEvent* event)
{
    if (form_ == Form::detailed) {
        QToolButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MenuSymbols::paint(painter, rect(), CompactMenuPresentation::moreSymbol, 18,
                       MenuColors::color(MenuColor::label, palette()));
}

}  // namespace quillora
