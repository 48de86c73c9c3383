#pragma once

#include <QWidget>

class QLabel;

namespace quillora {

// A question mark whose help text shows in a small popover while the pointer rests on it; no
// click action. The text wraps within 300 points and the popover grows in height.
class HelpIconWidget final : public QWidget {
public:
    static constexpr int symbolSize = 14;
    static constexpr int popoverMaximumWidth = 300;
    static constexpr int popoverPadding = 12;

    explicit HelpIconWidget(const QString& helpText, QWidget* parent = nullptr);
    ~HelpIconWidget() override;

    QString helpText() const { return helpText_; }
    bool isPresented() const;
    // The popover's window while it exists.
    QWidget* popover() const { return popover_; }

    QSize sizeHint() const override { return {symbolSize, symbolSize}; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPresented(bool presented);

    QString helpText_;
    QWidget* popover_ = nullptr;
};

}  // namespace quillora
