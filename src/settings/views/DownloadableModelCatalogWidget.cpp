#include "settings/views/DownloadableModelCatalogWidget.h"

#include "platform/linux/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuSymbols.h"
#include "menubar/views/PaletteFollower.h"
#include "menubar/views/RoundedFill.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsTextStyles.h"

namespace quillora {

namespace {

MenuColor colorOf(ModelRowColorRole role)
{
    switch (role) {
    case ModelRowColorRole::blue: return MenuColor::accent;
    case ModelRowColorRole::green: return MenuColor::green;
    case ModelRowColorRole::red: return MenuColor::red;
    case ModelRowColorRole::secondary: break;
    }
    return MenuColor::secondaryLabel;
}

// A small indeterminate bar standing for the spinning indicator.
QProgressBar* makeSpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 6);
    return spinner;
}

}  // namespace

DownloadableModelRowWidget::DownloadableModelRowWidget(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* information = new QVBoxLayout;
    information->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    name_ = new SettingsLabel({}, SettingsTextStyle::body, MenuColor::label, this);
    name_->setFont(SettingsTextStyles::sized(13, QFont::Medium));
    name_->setTextFormat(Qt::PlainText);
    stem_ = new SettingsLabel({}, SettingsTextStyle::caption2, MenuColor::secondaryLabel, this);
    stem_->setFont(SettingsTextStyles::sized(10));
    badge_ = new QWidget(this);
    auto* badgeLine = new QHBoxLayout(badge_);
    badgeLine->setContentsMargins(0, 0, 0, 0);
    badgeLine->setSpacing(4);
    // The badge's capsule, painted behind its label. (A style sheet would fix the label's colours
    // when it is polished, so that they no longer follow the theme.)
    auto* capsule = new RoundedFill(MenuColor::tertiaryLabel, 0.6, std::nullopt, badge_);
    auto* capsuleLine = new QHBoxLayout(capsule);
    capsuleLine->setContentsMargins(6, 3, 6, 3);
    auto* badgeLabel = new SettingsLabel(platform::qtText(DownloadableModelRow::recommendedBadge),
                                         SettingsTextStyle::caption2, MenuColor::secondaryLabel, capsule);
    badgeLabel->setFont(SettingsTextStyles::sized(10, QFont::Medium));
    capsuleLine->addWidget(badgeLabel);
    auto* help = new SettingsLabel(QStringLiteral("?"), SettingsTextStyle::caption, MenuColor::secondaryLabel, badge_);
    help->setToolTip(platform::qtText(DownloadableModelRow::recommendedHelp));
    badgeLine->addWidget(capsule);
    badgeLine->addWidget(help);
    nameLine->addWidget(name_);
    nameLine->addWidget(stem_);
    nameLine->addWidget(badge_);
    nameLine->addStretch();
    information->addLayout(nameLine);
    status_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel, this);
    information->addWidget(status_);
    top->addLayout(information, 1);

    action_ = new QPushButton(this);
    installed_ = new QLabel(this);
    progress_ = new QWidget(this);
    auto* progressLine = new QHBoxLayout(progress_);
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(6);
    auto* part = new QWidget(progress_);
    part->setFixedWidth(40);
    auto* partLayout = new QHBoxLayout(part);
    partLayout->setContentsMargins(0, 0, 0, 0);
    percent_ = new QLabel(part);
    percent_->setFont(SettingsTextStyles::monospaced(SettingsTextStyle::caption));
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spinner_ = makeSpinner(part);
    partLayout->addWidget(percent_);
    partLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    cancel_ = new QPushButton(progress_);
    cancel_->setFlat(true);
    cancel_->setToolTip(platform::qtText(DownloadableModelRow::cancelHelp));
    cancel_->setAccessibleName(platform::qtText(DownloadableModelRow::cancelHelp));
    progressLine->addWidget(part);
    progressLine->addWidget(cancel_);
    top->addWidget(action_);
    top->addWidget(installed_);
    top->addWidget(progress_);
    column->addLayout(top);

    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(6);
    column->addWidget(bar_);

    failureLine_ = new QWidget(this);
    auto* failureLayout = new QHBoxLayout(failureLine_);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(6);
    auto* warning = new QLabel(failureLine_);
    setPaletteSymbolPixmap(*warning, DownloadableModelRow::failureSymbol, MenuColor::red, 11);
    failure_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::red, failureLine_);
    failure_->setWordWrap(true);
    failure_->setTextFormat(Qt::PlainText);
    failureLayout->addWidget(warning, 0, Qt::AlignTop);
    failureLayout->addWidget(failure_, 1);
    column->addWidget(failureLine_);

    connect(action_, &QPushButton::clicked, this, [this] {
        if (onDownload_) {
            onDownload_();
        }
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) {
            onCancel_();
        }
    });
}

void DownloadableModelRowWidget::setRow(const DownloadableModelRow& row)
{
    using Control = DownloadableModelRow::Control;
    shown_ = quillora::presentation(row);
    onDownload_ = row.onDownload;
    onCancel_ = row.onCancel;
    name_->setTextIfChanged(QString::fromStdString(shown_.displayName));
    stem_->setVisible(shown_.stemText.has_value());
    stem_->setTextIfChanged(QString::fromStdString(shown_.stemText.value_or("")));
    badge_->setVisible(shown_.isRecommended);
    status_->setTextIfChanged(QString::fromStdString(shown_.statusLine));
    status_->setColor(colorOf(shown_.statusColor));

    action_->setVisible(shown_.control == Control::get || shown_.control == Control::retry);
    if (shown_.control == Control::get) {
        action_->setText(platform::qtText(DownloadableModelRow::getButton));
        clearPaletteSymbolIcon(*action_);
        action_->setDefault(true);
    } else if (shown_.control == Control::retry) {
        action_->setText(platform::qtText(DownloadableModelRow::retryButton));
        setPaletteSymbolIcon(*action_, DownloadableModelRow::retrySymbol, MenuColor::secondaryLabel, 11);
        action_->setDefault(false);
    }
    installed_->setVisible(shown_.control == Control::installedMark);
    setPaletteSymbolPixmap(*installed_, DownloadableModelRow::installedSymbol, MenuColor::green, 16);
    progress_->setVisible(shown_.control == Control::progress);
    percent_->setVisible(shown_.percentText.has_value());
    percent_->setText(QString::fromStdString(shown_.percentText.value_or("")));
    spinner_->setVisible(!shown_.percentText.has_value());
    setPaletteSymbolIcon(*cancel_, DownloadableModelRow::cancelSymbol, MenuColor::secondaryLabel, 16);

    bar_->setVisible(shown_.bar != DownloadableModelRow::Bar::none);
    if (shown_.bar == DownloadableModelRow::Bar::indeterminate) {
        bar_->setRange(0, 0);
    } else {
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(shown_.barValue * 1000));
    }
    failureLine_->setVisible(shown_.failureMessage.has_value());
    failure_->setTextIfChanged(QString::fromStdString(shown_.failureMessage.value_or("")));
    update();
}

void DownloadableModelRowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = shown_.borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
    // The control background: the window's colour in the palette's scheme.
    QColor base = palette().color(QPalette::Window);
    base.setAlphaF(0.88);
    painter.fillPath(shape, base);
    const double tint = shown_.isSelected ? DownloadableModelRow::selectedTintOpacity
                                          : DownloadableModelRow::tintOpacity;
    painter.fillPath(shape, MenuColors::color(MenuColor::accent, palette(), tint));
    const QColor stroke =
        shown_.isSelected ? MenuColors::color(MenuColor::accent, palette(), DownloadableModelRow::selectedBorderOpacity)
                          : MenuColors::color(MenuColor::label, palette(), DownloadableModelRow::borderOpacity);
    painter.setPen(QPen(stroke, shown_.borderWidth));
    painter.drawPath(shape);
}

DownloadableModelCatalogWidget::DownloadableModelCatalogWidget(DownloadableModelCatalogView catalogue,
                                                               platform::UrlOpener* opener, QWidget* parent)
    : QWidget(parent), catalogue_(std::move(catalogue)), opener_(opener), scheduler_([this] { refresh(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    list_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(list_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    // The models added to the folder by hand come first, where they are seen without scrolling.
    folderRowsLayout_ = new QVBoxLayout;
    folderRowsLayout_->setContentsMargins(0, 0, 0, 0);
    folderRowsLayout_->setSpacing(8);
    rowsLayout_->addLayout(folderRowsLayout_);
    const auto lists = catalogue_.lists();
    for (std::size_t index = 0; index < lists.rows.size(); ++index) {
        rows_.push_back(new DownloadableModelRowWidget(list_));
        rowsLayout_->addWidget(rows_.back());
    }
    if (lists.advancedRows) {
        advancedToggle_ = new QToolButton(list_);
        advancedToggle_->setText(platform::qtText(DownloadableModelCatalogView::advancedModelsTitle));
        advancedToggle_->setCheckable(true);
        advancedToggle_->setChecked(catalogue_.showsAdvancedModels);
        advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        advancedToggle_->setArrowType(catalogue_.showsAdvancedModels ? Qt::DownArrow : Qt::RightArrow);
        advancedToggle_->setAutoRaise(true);
        advancedToggle_->setFont(SettingsTextStyles::sized(12, QFont::Medium));
        advancedToggle_->setContentsMargins(0, 2, 0, 2);
        rowsLayout_->addWidget(advancedToggle_);
        advancedGroup_ = new QWidget(list_);
        advancedLayout_ = new QVBoxLayout(advancedGroup_);
        advancedLayout_->setContentsMargins(0, 4, 0, 0);
        advancedLayout_->setSpacing(8);
        for (std::size_t index = 0; index < lists.advancedRows->size(); ++index) {
            advancedRows_.push_back(new DownloadableModelRowWidget(advancedGroup_));
            advancedLayout_->addWidget(advancedRows_.back());
        }
        advancedGroup_->setVisible(catalogue_.showsAdvancedModels);
        rowsLayout_->addWidget(advancedGroup_);
        connect(advancedToggle_, &QToolButton::toggled, this, [this](bool expanded) {
            catalogue_.showsAdvancedModels = expanded;
            advancedToggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
            advancedGroup_->setVisible(expanded);
        });
    }
    if (catalogue_.maximumListHeight) {
        scroll_ = new QScrollArea(this);
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll_->setWidget(list_);
        scroll_->setMaximumHeight(static_cast<int>(*catalogue_.maximumListHeight));
        layout->addWidget(scroll_);
    } else {
        list_->setParent(this);
        layout->addWidget(list_);
    }

    if (catalogue_.showsFolderActions) {
        // The folder itself, named: on a new account it does not exist yet, and a user without
        // a network needs to know where a model file goes.
        auto* folderLine = new QHBoxLayout;
        folderLine->setSpacing(6);
        auto* folderTitle = new SettingsLabel(platform::qtText(DownloadableModelCatalogView::folderTitle),
                                              SettingsTextStyle::caption, MenuColor::secondaryLabel, this);
        folderPath_ = new SettingsLabel(QString::fromStdString(catalogue_.folderText()), SettingsTextStyle::caption,
                                        MenuColor::label, this);
        folderPath_->setTextFormat(Qt::PlainText);
        folderPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        folderLine->addWidget(folderTitle);
        folderLine->addWidget(folderPath_, 1);
        layout->addLayout(folderLine);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(12);
        addYourOwn_ = new QPushButton(platform::qtText(DownloadableModelCatalogView::addYourOwnButton), this);
        setPaletteSymbolIcon(*addYourOwn_, DownloadableModelCatalogView::addYourOwnSymbol, MenuColor::secondaryLabel,
                             12);
        refresh_ = new QPushButton(platform::qtText(DownloadableModelCatalogView::refreshButton), this);
        setPaletteSymbolIcon(*refresh_, DownloadableModelCatalogView::refreshSymbol, MenuColor::secondaryLabel, 12);
        for (QPushButton* button : {addYourOwn_, refresh_}) {
            button->setFlat(true);
            button->setFont(SettingsTextStyles::sized(12));
            actions->addWidget(button);
        }
        actions->addStretch();
        layout->addLayout(actions);
        hint_ = new SettingsLabel(platform::qtText(DownloadableModelCatalogView::folderHint),
                                  SettingsTextStyle::caption, MenuColor::secondaryLabel, this);
        hint_->setWordWrap(true);
        layout->addWidget(hint_);
        // What the last folder action did, so that a press is never met with silence.
        folderNote_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel, this);
        folderNote_->setWordWrap(true);
        folderNote_->setTextFormat(Qt::PlainText);
        folderNote_->setVisible(false);
        layout->addWidget(folderNote_);
        connect(addYourOwn_, &QPushButton::clicked, this, [this] {
            if (opener_ != nullptr) {
                showFolderNote(catalogue_.addYourOwn(*opener_));
            }
        });
        connect(refresh_, &QPushButton::clicked, this, [this] {
            const DownloadableModelCatalogView::FolderNote note = catalogue_.refresh();
            if (!note.text.empty()) {
                showFolderNote(note);
            }
            refresh();
        });
    }

    scheduler_.observe(catalogue_.modelDownloadManager->modelStates().publisher());
    if (catalogue_.runtimeModel) {
        scheduler_.observe(catalogue_.runtimeModel->publishedAvailableModels().publisher());
    }
    refresh();
}

DownloadableModelCatalogWidget::~DownloadableModelCatalogWidget() = default;

void DownloadableModelCatalogWidget::setSelectedModelFilename(std::optional<std::string> filename)
{
    if (catalogue_.selectedModelFilename != filename) {
        catalogue_.selectedModelFilename = std::move(filename);
        refresh();
    }
}

void DownloadableModelCatalogWidget::showFolderNote(const DownloadableModelCatalogView::FolderNote& note)
{
    folderNote_->setTextIfChanged(QString::fromStdString(note.text));
    folderNote_->setColor(note.isProblem ? MenuColor::red : MenuColor::secondaryLabel);
    folderNote_->setVisible(!note.text.empty());
}

void DownloadableModelCatalogWidget::refresh()
{
    const auto lists = catalogue_.lists();
    // The folder's own models come and go with the files: their rows are made afresh.
    while (folderRows_.size() > lists.folderRows.size()) {
        delete folderRows_.back();
        folderRows_.pop_back();
    }
    while (folderRows_.size() < lists.folderRows.size()) {
        folderRows_.push_back(new DownloadableModelRowWidget(list_));
        folderRowsLayout_->addWidget(folderRows_.back());
    }
    for (std::size_t index = 0; index < folderRows_.size(); ++index) {
        folderRows_[index]->setRow(lists.folderRows[index]);
    }
    for (std::size_t index = 0; index < rows_.size() && index < lists.rows.size(); ++index) {
        rows_[index]->setRow(lists.rows[index]);
    }
    if (lists.advancedRows) {
        for (std::size_t index = 0; index < advancedRows_.size() && index < lists.advancedRows->size(); ++index) {
            advancedRows_[index]->setRow((*lists.advancedRows)[index]);
        }
    }
}

}  // namespace quillora
