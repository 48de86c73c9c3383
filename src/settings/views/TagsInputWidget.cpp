#include "settings/views/TagsInputWidget.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "menubar/views/MenuColors.h"
#include "settings/views/FlowBoxLayout.h"
#include "settings/views/LayoutWidgets.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/TagBubbleWidget.h"

namespace quillora {

TagsInputWidget::TagsInputWidget(TagsInputView::Getter tags, TagsInputView::Setter setTags,
                                 const std::string& placeholder, TagsInputView::Check check, QWidget* parent)
    : QWidget(parent), view_(std::move(tags), std::move(setTags), placeholder, std::move(check)),
      field_(new QLineEdit(this)), problem_(new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::red, this)),
      bubbleArea_(new QWidget(this)), bubbleLayout_(new FlowBoxLayout(bubbleArea_, 8))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    field_->setPlaceholderText(QString::fromStdString(placeholder));
    field_->setClearButtonEnabled(false);
    layout->addWidget(field_);
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);
    layout->addWidget(bubbleArea_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    bubbleArea_->setSizePolicy(policy);

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        view_.setInputText(text.toStdString());
        showTypedText();
        refresh();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        view_.commitTagInput();
        showTypedText();
        refresh();
    });
    refresh();
}

void TagsInputWidget::showTypedText()
{
    const QString typed = QString::fromStdString(view_.inputText());
    if (field_->text() != typed) {
        field_->setText(typed);
    }
}

std::vector<TagBubbleWidget*> TagsInputWidget::bubbles() const
{
    return layoutWidgets<TagBubbleWidget>(*bubbleLayout_);
}

void TagsInputWidget::refresh()
{
    const std::optional<std::string> problem = view_.inputProblem();
    problem_->setTextIfChanged(QString::fromStdString(problem.value_or("")));
    problem_->setVisible(problem.has_value());
    const std::vector<std::string> tags = view_.tags();
    bubbleArea_->setVisible(!tags.empty());
    if (tags == shownTags_ && bubbleLayout_->count() == static_cast<int>(tags.size())) {
        return;
    }
    shownTags_ = tags;
    while (QLayoutItem* item = bubbleLayout_->takeAt(0)) {
        if (QWidget* bubble = item->widget()) {
            bubble->hide();
            bubble->deleteLater();
        }
        delete item;
    }
    for (const std::string& tag : tags) {
        bubbleLayout_->addWidget(new TagBubbleWidget(
            QString::fromStdString(tag),
            [this, tag] {
                view_.removeTag(tag);
                refresh();
            },
            bubbleArea_));
    }
    updateGeometry();
}

}  // namespace quillora
