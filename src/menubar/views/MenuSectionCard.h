#pragma once

#include <QWidget>

namespace quillora {

// A card of the detailed menu: the content padded by 12 on a rounded translucent card (radius
// 16) with a sheen, a rim and a soft shadow. It fills the width it is offered; the room its
// shadow needs lies inside its geometry, around the card's outline, so that the shadow is not
// cut. The content is not clipped.
class MenuSectionCard final : public QWidget {
public:
    explicit MenuSectionCard(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The card's outline in the widget, inside the room of the shadow.
    QRectF outlineRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

}  // namespace quillora
