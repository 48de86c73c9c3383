#pragma once

#include <QWidget>
#include <vector>

#include "settings/controls/TagsInputView.h"

class QLineEdit;

namespace quillora {

class FlowBoxLayout;
class SettingsLabel;
class TagBubbleWidget;

// The tags editor on screen: a text field that commits on Return and on a typed comma, the
// check's word on the typed text under it while there is one, and below them the caller's tags
// as bubbles in wrapping lines, the bubble area hidden while there are none.
// The owner calls refresh() whenever its list changes.
class TagsInputWidget final : public QWidget {
public:
    TagsInputWidget(TagsInputView::Getter tags, TagsInputView::Setter setTags, const std::string& placeholder,
                    TagsInputView::Check check = {}, QWidget* parent = nullptr);

    void refresh();

    QLineEdit* field() const { return field_; }
    // Under the field: why the typed text cannot be added, while it cannot.
    SettingsLabel* problemLabel() const { return problem_; }
    QWidget* bubbleArea() const { return bubbleArea_; }
    std::vector<TagBubbleWidget*> bubbles() const;

private:
    void showTypedText();

    TagsInputView view_;
    QLineEdit* field_;
    SettingsLabel* problem_;
    QWidget* bubbleArea_;
    FlowBoxLayout* bubbleLayout_;
    std::vector<std::string> shownTags_;
};

}  // namespace quillora
