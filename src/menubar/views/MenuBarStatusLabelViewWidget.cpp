#include "menubar/views/MenuBarStatusLabelViewWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "menubar/views/MenuBarGlyphView.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"

namespace quillora {

namespace {

constexpr double kBadgeFontSize = 10;
// The badge dot of the tray icon, as a share of the icon's side.
constexpr double kTrayDotShare = 0.42;

QString qString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

MenuBarStatusLabelViewWidget::MenuBarStatusLabelViewWidget(MenuBarStatusSources sources, QWidget* parent)
    : QWidget(parent), view_(sources), glyph_(new MenuBarGlyphView(this)), badge_(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(glyph_, 0, Qt::AlignVCenter);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    badge_->setFont(MenuPainters::font(font(), kBadgeFontSize, QFont::Bold));
    view_.setOnRefresh([this] { apply(); });
    apply();
}

MenuBarStatusLabelViewWidget::~MenuBarStatusLabelViewWidget() { view_.setOnRefresh(nullptr); }

void MenuBarStatusLabelViewWidget::apply()
{
    const MenuBarStatusLabelContent content = view_.content();
    if (content.badge) {
        badge_->setText(qString(content.badge->word));
        QPalette colors = badge_->palette();
        colors.setColor(QPalette::WindowText, MenuColors::color(content.badge->color, palette()));
        badge_->setPalette(colors);
    }
    badge_->setVisible(content.badge.has_value());
    setToolTip(QString::fromStdString(content.tooltip));
    adjustSize();
    update();
    if (onChange_) {
        onChange_();
    }
}

void MenuBarStatusLabelViewWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The badge's colour follows the colour scheme.
    if (event->type() == QEvent::PaletteChange) {
        apply();
    }
}

QString MenuBarStatusLabelViewWidget::trayToolTip() const { return QString::fromStdString(view_.content().tooltip); }

QPixmap MenuBarStatusLabelViewWidget::trayIcon(int size, double devicePixelRatio) const
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRectF square(0, 0, size, size);
    MenuBarGlyphView::paintGlyph(painter, square.adjusted(size * 0.08, size * 0.08, -size * 0.08, -size * 0.08), font(),
                                 palette().color(QPalette::WindowText));
    const MenuBarStatusLabelContent content = view_.content();
    if (content.badge) {
        const double diameter = size * kTrayDotShare;
        const QRectF dot(size - diameter, size - diameter, diameter, diameter);
        painter.setRenderHint(QPainter::Antialiasing);
        // A ring of the window colour keeps the dot apart from the glyph under it.
        painter.setPen(QPen(palette().color(QPalette::Window), std::max(1.0, size * 0.05)));
        painter.setBrush(MenuColors::color(content.badge->color, palette()));
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return pixmap;
}

}  // namespace quillora
