#pragma once

#include <QWidget>
#include <array>

#include "menubar/guidance/PermissionOverlayContentView.h"

class QAbstractButton;

namespace quillora {

class LineLimitedLabel;
class PermissionDragSourceViewWidget;

// The overlay panel's content drawn: a 580 x 134 glass card with a pink accent bar, the badge,
// the title and the one-line instruction, the access card and the dismiss button. In the steps
// form it is 580 x 152 and a glass block of three numbered one-line steps stands in place of the
// card, which is hidden.
class PermissionOverlayContentViewWidget final : public QWidget {
public:
    PermissionOverlayContentViewWidget(PermissionOverlayContentView view, QWidget* parent = nullptr);

    const PermissionOverlayContentView& view() const { return view_; }
    LineLimitedLabel* titleLabel() const { return title_; }
    LineLimitedLabel* instructionLabel() const { return instruction_; }
    QAbstractButton* dismissButton() const { return dismiss_; }
    PermissionDragSourceViewWidget* accessCard() const { return card_; }
    QWidget* stepsView() const;
    const std::array<LineLimitedLabel*, 3>& stepLabels() const;

    PermissionOverlayForm form() const { return form_; }
    // Shows the card or the steps, and takes the form's height.
    void setForm(PermissionOverlayForm form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Steps;

    void applyAppearance();

    PermissionOverlayContentView view_;
    LineLimitedLabel* title_;
    LineLimitedLabel* instruction_;
    QAbstractButton* dismiss_;
    PermissionDragSourceViewWidget* card_;
    Steps* steps_;
    PermissionOverlayForm form_ = PermissionOverlayForm::accessCard;
};

}  // namespace quillora
