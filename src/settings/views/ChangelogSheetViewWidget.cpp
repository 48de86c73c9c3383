#include "settings/views/ChangelogSheetViewWidget.h"

#include "platform/linux/QtText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "menubar/views/MenuAssetImages.h"
#include "menubar/views/MenuPainters.h"
#include "settings/controls/ChangelogSheetView.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

namespace {

// The application's icon, 28 points square, clipped to a rounded rectangle of radius 6.
class AppIconImage final : public QWidget {
public:
    AppIconImage() { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(MenuPainters::roundedRect(QRectF(rect()), 6));
        painter.drawImage(QRectF(rect()), menuAssetImage("WelcomeAppIcon"));
    }
};

}  // namespace

ChangelogSheetViewWidget::ChangelogSheetViewWidget(std::shared_ptr<ChangelogSheetView> sheet, QWidget* parent)
    : QDialog(parent), sheet_(std::move(sheet)), scheduler_([this] { refresh(); }),
      done_(new QPushButton(platform::qtText(ChangelogSheetView::doneButton))), content_(new QStackedWidget()),
      loading_(new QWidget()), notes_(new QLabel())
{
    setFixedSize(static_cast<int>(ChangelogSheetView::width), static_cast<int>(ChangelogSheetView::height));
    setWindowTitle(platform::qtText(ChangelogSheetView::title));
    // A window of its own, yet in the settings window's theme: it takes that window's palette.
    setAttribute(Qt::WA_WindowPropagation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget();
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(new AppIconImage());
    auto* titles = new QVBoxLayout();
    titles->setSpacing(1);
    auto* title = new SettingsLabel(platform::qtText(ChangelogSheetView::title));
    title->setFont(SettingsTextStyles::sized(15, QFont::DemiBold));
    titles->addWidget(title);
    auto* subtitle = new SettingsLabel(platform::qtText(ChangelogSheetView::subtitle), SettingsTextStyle::body,
                                       MenuColor::secondaryLabel);
    subtitle->setFont(SettingsTextStyles::sized(11));
    titles->addWidget(subtitle);
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    done_->setAccessibleName(platform::qtText(ChangelogSheetView::doneButton));
    // Return presses "Done".
    done_->setDefault(true);
    done_->setAutoDefault(true);
    headerLayout->addWidget(done_);
    QObject::connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(header);

    auto* divider = new QFrame();
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    // Loading: an indeterminate indicator with its label, centred in at least 260 points.
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addStretch(1);
    auto* progress = new QProgressBar();
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    loadingLayout->addWidget(progress, 0, Qt::AlignHCenter);
    auto* loadingLabel = new SettingsLabel(platform::qtText(ChangelogSheetView::loadingLabel));
    loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    loadingLayout->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    loading_->setMinimumHeight(260);
    content_->addWidget(loading_);

    notes_->setFont(SettingsTextStyles::sized(13));
    notes_->setWordWrap(true);
    notes_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    notes_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    content_->addWidget(notes_);

    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto* padded = new QWidget();
    padded->setAutoFillBackground(false);
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(18, 18, 18, 18);
    paddedLayout->addWidget(content_);
    paddedLayout->addStretch(1);
    scroll->setWidget(padded);
    layout->addWidget(scroll, 1);

    scheduler_.observe(sheet_->loadState().publisher());
    refresh();
}

ChangelogSheetViewWidget::~ChangelogSheetViewWidget() = default;

bool ChangelogSheetViewWidget::isShowingLoading() const { return content_->currentWidget() == loading_; }

void ChangelogSheetViewWidget::refresh()
{
    if (const auto* loaded = std::get_if<ChangelogSheetView::Loaded>(&sheet_->loadState().value())) {
        notes_->setText(QString::fromStdString(loaded->text));
        content_->setCurrentWidget(notes_);
    } else {
        content_->setCurrentWidget(loading_);
    }
}

void ChangelogSheetViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    // The material of a window without translucency is its window colour.
    MenuPainters::paintMaterial(painter, shape, palette(), true);
}

}  // namespace quillora
