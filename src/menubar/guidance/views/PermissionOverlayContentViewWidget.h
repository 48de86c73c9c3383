#pragma once

#include <QWidget>

#include "menubar/guidance/PermissionOverlayContentView.h"

class QAbstractButton;

namespace quillora {

class LineLimitedLabel;
class PermissionDragSourceViewWidget;

// The overlay panel's content drawn: a 580 x 134 glass card with a pink accent bar, the badge,
// the title and the one-line instruction, the access card and the dismiss button.
class PermissionOverlayContentViewWidget final : public QWidget {
public:
    PermissionOverlayContentViewWidget(PermissionOverlayContentView view, QWidget* parent = nullptr);

    const PermissionOverlayContentView& view() const { return view_; }
    LineLimitedLabel* titleLabel() const { return title_; }
    LineLimitedLabel* instructionLabel() const { return instruction_; }
    QAbstractButton* dismissButton() const { return dismiss_; }
    PermissionDragSourceViewWidget* accessCard() const { return card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyAppearance();

    PermissionOverlayContentView view_;
    LineLimitedLabel* title_;
    LineLimitedLabel* instruction_;
    QAbstractButton* dismiss_;
    PermissionDragSourceViewWidget* card_;
};

}  // namespace quillora
