#pragma once

#include <QWidget>
#include <vector>

#include "settings/controls/TagsInputView.h"

class QLineEdit;

namespace quillora {

class FlowBoxLayout;
class TagBubbleWidget;

// The tags editor on screen: a text field that commits on Return and on a typed comma, and below
// it the caller's tags as bubbles in wrapping lines, the bubble area hidden while there are none.
// The owner calls refresh() whenever its list changes.
class TagsInputWidget final : public QWidget {
public:
    TagsInputWidget(TagsInputView::Getter tags, TagsInputView::Setter setTags, const std::string& placeholder,
                    QWidget* parent = nullptr);

    void refresh();

    QLineEdit* field() const { return field_; }
    QWidget* bubbleArea() const { return bubbleArea_; }
    std::vector<TagBubbleWidget*> bubbles() const;

private:
    void showTypedText();

    TagsInputView view_;
    QLineEdit* field_;
    QWidget* bubbleArea_;
    FlowBoxLayout* bubbleLayout_;
    std::vector<std::string> shownTags_;
};

}  // namespace quillora
