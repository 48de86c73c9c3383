#include "settings/views/AppProfileApplicationPickerWidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "menubar/views/MenuColors.h"
#include "menubar/views/PaletteFollower.h"
#include "menubar/views/RoundedFill.h"
#include "platform/linux/QtText.h"
#include "settings/SettingsView.h"
#include "settings/views/ApplicationIconView.h"
#include "settings/views/DirectionAwareTextFields.h"
#include "settings/views/LayoutWidgets.h"
#include "settings/views/SettingsForm.h"

namespace quillora {
namespace {

void setTextIfChanged(QLineEdit& field, const QString& text)
{
    if (field.text() != text) {
        field.setText(text);
    }
}

}  // namespace

ApplicationPickerResultRow::ApplicationPickerResultRow(platform::ApplicationRegistry& registry,
                                                       const InstalledApplicationRecord& record, QWidget* parent)
    : QAbstractButton(parent), record_(record)
{
    setAccessibleName(platform::qtText(record.displayName));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    icon_ = new ApplicationIconView(registry, record.bundleIdentifier, ApplicationIconView::Kind::picker, 24, this);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new SettingsLabel(platform::qtText(record.displayName), SettingsTextStyle::subheadline);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    auto* identifier = new SettingsLabel(platform::qtText(record.bundleIdentifier), SettingsTextStyle::caption2,
                                         MenuColor::secondaryLabel);
    identifier->setFont(SettingsTextStyles::monospaced(SettingsTextStyle::caption2));
    for (QLabel* label : {static_cast<QLabel*>(name), static_cast<QLabel*>(identifier)}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    layout->addLayout(texts);
    layout->addStretch(1);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ApplicationPickerResultRow::sizeHint() const { return layout()->sizeHint(); }

void ApplicationPickerResultRow::paintEvent(QPaintEvent*) {}

AppProfileApplicationPickerWidget::AppProfileApplicationPickerWidget(SettingsView& view, QWidget* parent)
    : QWidget(parent), view_(view)
{
    picker_ = std::make_unique<AppProfileApplicationPicker>(
        StringBinding{[&view] { return view.state().profileBundleIdentifier; },
                      [&view](std::string value) {
                          view.updateState([&](SettingsViewState& state) { state.profileBundleIdentifier = value; });
                      }},
        StringBinding{[&view] { return view.state().profileDisplayName; },
                      [&view](std::string value) {
                          view.updateState([&](SettingsViewState& state) { state.profileDisplayName = value; });
                      }},
        view.applicationRegistry());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(platform::qtText(AppProfileApplicationPicker::searchPlaceholder));
    search_->setAccessibleName(platform::qtText(AppProfileApplicationPicker::searchPlaceholder));
    search_->setClearButtonEnabled(false);
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        applyDirectionAwareTextLayout(*search_);
        picker_->setSearchQuery(text.toStdString());
    });
    layout->addWidget(search_);

    indexingRow_ = new QWidget(this);
    auto* indexingLayout = new QHBoxLayout(indexingRow_);
    indexingLayout->setContentsMargins(0, 0, 0, 0);
    indexingLayout->setSpacing(8);
    auto* spinner = new QProgressBar(indexingRow_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    indexingLayout->addWidget(spinner);
    indexingLayout->addWidget(new SettingsLabel(platform::qtText(AppProfileApplicationPicker::indexingText),
                                                SettingsTextStyle::caption, MenuColor::secondaryLabel, indexingRow_));
    indexingLayout->addStretch(1);
    layout->addWidget(indexingRow_);

    noMatch_ = makeSettingsCaption(platform::qtText(AppProfileApplicationPicker::noMatchText), this);
    layout->addWidget(noMatch_);

    // The list's backing: a rounded rectangle in the secondary colour at 0.08 under a hairline
    // border at 0.2.
    auto* list = new RoundedFill(MenuColor::secondaryLabel, 0.08, 8, this);
    list->setBorder(0.2, 0.5);
    list_ = list;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    layout->addWidget(list_);

    selectedIdentifier_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel);
    selectedIdentifier_->setFont(SettingsTextStyles::monospaced(SettingsTextStyle::caption));
    selectedIdentifier_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    selectedRow_ = new SettingsLabeledRow(platform::qtText(AppProfileApplicationPicker::selectedBundleIdentifierLabel),
                                          selectedIdentifier_, this);
    layout->addWidget(selectedRow_);

    manualButton_ = new QPushButton(this);
    manualButton_->setFlat(true);
    manualButton_->setCursor(Qt::PointingHandCursor);
    manualButton_->setFont(SettingsTextStyles::font(SettingsTextStyle::caption));
    manualButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    // A link in the link colour of the theme shown (the accent is too dark on a dark card). The
    // style sheet keeps the palette the button had when it was polished, so the colour is the
    // picker's.
    followPalette(*this, [this, button = manualButton_] {
        const QColor accent = palette().color(QPalette::Link);
        if (button->palette().color(QPalette::ButtonText) != accent) {
            QPalette link = button->palette();
            link.setColor(QPalette::ButtonText, accent);
            button->setPalette(link);
        }
    });
    connect(manualButton_, &QPushButton::clicked, this, [this] { picker_->toggleManualBundleEntry(); });
    layout->addWidget(manualButton_, 0, Qt::AlignLeft);

    manualField_ = new QLineEdit(this);
    manualField_->setPlaceholderText(platform::qtText(AppProfileApplicationPicker::manualEntryPlaceholder));
    manualField_->setAccessibleName(platform::qtText(AppProfileApplicationPicker::manualEntryPlaceholder));
    connect(manualField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        applyDirectionAwareTextLayout(*manualField_);
        picker_->setManualBundleIdentifier(text.toStdString());
    });
    layout->addWidget(manualField_);

    refresh();
}

AppProfileApplicationPickerWidget::~AppProfileApplicationPickerWidget() = default;

bool AppProfileApplicationPickerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::Show) {
        picker_->loadIndexIfNeeded();
    }
    return QWidget::eventFilter(watched, event);
}

void AppProfileApplicationPickerWidget::refresh()
{
    using Area = AppProfileApplicationPicker::ResultArea;
    const auto presentation = picker_->presentation();
    setTextIfChanged(*search_, QString::fromStdString(picker_->state().value().searchQuery));
    applyDirectionAwareTextLayout(*search_);

    indexingRow_->setVisible(presentation.resultArea == Area::indexing);
    noMatch_->setVisible(presentation.resultArea == Area::noMatch);
    list_->setVisible(presentation.resultArea == Area::list);
    if (presentation.results != shownResults_) {
        rebuildRows(presentation.results);
    }

    selectedRow_->setVisible(presentation.selectedBundleIdentifier.has_value());
    selectedIdentifier_->setTextIfChanged(QString::fromStdString(presentation.selectedBundleIdentifier.value_or("")));

    manualButton_->setText(QString::fromStdString(presentation.manualEntryButtonTitle));
    manualField_->setVisible(presentation.manualBundleIdentifier.has_value());
    if (presentation.manualBundleIdentifier) {
        setTextIfChanged(*manualField_, QString::fromStdString(*presentation.manualBundleIdentifier));
        applyDirectionAwareTextLayout(*manualField_);
    }
}

void AppProfileApplicationPickerWidget::rebuildRows(const std::vector<InstalledApplicationRecord>& results)
{
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shownResults_ = results;
    for (std::size_t index = 0; index < results.size(); ++index) {
        auto* row = new ApplicationPickerResultRow(view_.applicationRegistry(), results[index], list_);
        connect(row, &QAbstractButton::clicked, this,
                [this, record = results[index]] { picker_->selectApplication(record); });
        listLayout_->addWidget(row);
        if (index + 1 < results.size()) {
            auto* divider = new QFrame(list_);
            divider->setObjectName(QStringLiteral("pickerDivider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setFixedHeight(1);
            followPalette(*divider, [divider] {
                const QColor hairline = MenuColors::color(MenuColor::separator, divider->palette());
                if (divider->palette().color(QPalette::WindowText) != hairline) {
                    QPalette colors = divider->palette();
                    colors.setColor(QPalette::WindowText, hairline);
                    divider->setPalette(colors);
                }
            });
            listLayout_->addWidget(divider);
        }
    }
}

std::vector<ApplicationPickerResultRow*> AppProfileApplicationPickerWidget::resultRows() const
{
    return layoutWidgets<ApplicationPickerResultRow>(*listLayout_);
}

int AppProfileApplicationPickerWidget::dividerCount() const
{
    return static_cast<int>(list_->findChildren<QFrame*>(QStringLiteral("pickerDivider")).size());
}

}  // namespace quillora
