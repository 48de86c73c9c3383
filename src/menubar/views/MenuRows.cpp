#include "menubar/views/MenuRows.h"

#include "platform/linux/QtText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuViewParts.h"
#include "menubar/views/ScreenFrameReader.h"
#include "menubar/views/SwitchToggle.h"

namespace quillora {

namespace {

// The caption font's size.
constexpr double kCaptionSize = 10;

QHBoxLayout* hrow(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// --- MenuToggleRow --------------------------------------------------------------------------

MenuToggleRow::MenuToggleRow(std::string_view title, std::string_view detail, std::string_view systemImage,
                             std::function<bool()> read, std::function<void(bool)> write, QWidget* parent)
    : QWidget(parent), read_(std::move(read)), write_(std::move(write)),
      symbol_(new SymbolView(systemImage, 13, MenuTint::accent, 18, this)),
      title_(menuText(platform::qtText(title), 12, QFont::DemiBold, MenuTint::primary, 0, this)),
      detail_(menuText(platform::qtText(detail), 10, QFont::Normal, MenuTint::secondary, 1, this)),
      toggle_(new SwitchToggle(this))
{
    auto* layout = hrow(this, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    layout->addWidget(symbol_);
    layout->addLayout(texts, 1);
    layout->addStretch(0);
    layout->addWidget(toggle_, 0, Qt::AlignVCenter);
    toggle_->setAccessibleName(platform::qtText(title));
    connect(toggle_, &SwitchToggle::clicked, this, [this](bool checked) {
        if (write_) {
            write_(checked);
        }
        refresh();
    });
    refresh();
}

void MenuToggleRow::setDetail(std::string_view detail) { detail_->setText(platform::qtText(detail)); }

void MenuToggleRow::refresh()
{
    const bool value = read_ ? read_() : false;
    if (toggle_->isChecked() != value) {
        toggle_->setChecked(value);
    }
}

// --- PermissionRowWidget --------------------------------------------------------------------

PermissionRowWidget::PermissionRowWidget(std::string title, bool granted,
                                         std::function<void(std::optional<foundation::Rect>)> action, QWidget* parent)
    : QWidget(parent), row_{.title = std::move(title), .granted = granted, .action = std::move(action)},
      status_(new SymbolView(PermissionRow::missingSymbol, kCaptionSize, MenuTint::orange, kCaptionSize + 6, this)),
      title_(menuText(QString::fromStdString(row_.title), kCaptionSize, QFont::Normal, MenuTint::primary, 0, this)),
      grant_(new BorderlessButton(platform::qtText(PermissionRow::grantTitle), {}, kCaptionSize, QFont::Normal,
                                  MenuTint::accent, this)),
      frameReader_(new ScreenFrameReader(grant_, [this](foundation::Rect frame) { row_.actionButtonFrame = frame; }))
{
    auto* layout = hrow(this, 8);
    layout->addWidget(status_);
    layout->addWidget(title_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(grant_, 0, Qt::AlignVCenter);
    connect(grant_, &BorderlessButton::clicked, this, [this] { row_.grant(); });
    setGranted(granted);
}

void PermissionRowWidget::setGranted(bool granted)
{
    row_.granted = granted;
    status_->setSymbol(granted ? PermissionRow::grantedSymbol : PermissionRow::missingSymbol,
                       granted ? MenuTint::green : MenuTint::orange);
    grant_->setVisible(!granted);
}

// --- ScreenContextPermissionNotice ----------------------------------------------------------

ScreenContextPermissionNotice::ScreenContextPermissionNotice(std::function<void()> action, QWidget* parent)
    : QWidget(parent), label_(menuText(platform::qtText(text), 10, QFont::Medium, MenuTint::secondary, 0, this)),
      allow_(new BorderlessButton(platform::qtText(allowTitle), {}, 10, QFont::DemiBold, MenuTint::accent, this))
{
    auto* layout = hrow(this, 8);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(new SymbolView("rectangle.dashed.badge.record", 12, MenuTint::orange, 18, this));
    layout->addWidget(label_, 1, Qt::AlignVCenter);
    layout->addWidget(allow_, 0, Qt::AlignVCenter);
    connect(allow_, &BorderlessButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

void ScreenContextPermissionNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    const QPainterPath outline = MenuPainters::roundedRect(area, 9);
    painter.fillPath(outline, MenuColors::color(MenuColor::orange, palette(), 0.1));
    MenuPainters::strokeRim(painter, outline, MenuColors::color(MenuColor::orange, palette(), 0.22), 0.6);
}

}  // namespace quillora
