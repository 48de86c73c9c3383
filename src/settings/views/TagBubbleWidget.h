#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace quillora {

// One tag as a rounded bubble: its text and a remove control, fully opaque only while the
// pointer is over the bubble.
class TagBubbleWidget final : public QWidget {
public:
    TagBubbleWidget(const QString& text, std::function<void()> onRemove, QWidget* parent = nullptr);

    QString text() const;
    bool isHovering() const { return isHovering_; }
    double removeControlOpacity() const;
    QToolButton* removeButton() const { return removeButton_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void updateRemoveIcon();

    QLabel* label_;
    QToolButton* removeButton_;
    bool isHovering_ = false;
};

}  // namespace quillora
