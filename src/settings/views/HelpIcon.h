#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quillora {

// A question mark in a ring, drawn in the secondary colour, that shows a short help text while the pointer rests on it: a frameless popup
// beside the symbol, on its trailing side when it fits on the screen, the text in the caption
// style wrapped within 300 points and padded by 12, growing in height rather than eliding.
// Clicking does nothing. The text is the symbol's accessible description.
class HelpIcon final : public QWidget {
public:
    static constexpr int maximumTextWidth = 300;
    static constexpr int padding = 12;
    static constexpr double symbolSize = 12;

    explicit HelpIcon(const QString& helpText, QWidget* parent = nullptr);
    ~HelpIcon() override;

    const QString& helpText() const { return helpText_; }
    bool isPresented() const;
    // The popup while it is shown (or was last shown); none before the first hover.
    QWidget* popup() const { return popup_; }
    QLabel* popupLabel() const { return label_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void present();

    QString helpText_;
    QPointer<QWidget> popup_;
    QLabel* label_ = nullptr;
};

}  // namespace quillora
