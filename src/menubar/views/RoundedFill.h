#pragma once

#include <QWidget>
#include <optional>

#include "menubar/views/MenuColors.h"

namespace quillora {

// A rounded rectangle in a colour of the palette at an opacity, painted behind the widget's
// children: the backing of chips, tiles, capsules and empty panels.
class RoundedFill : public QWidget {
public:
    // Without a radius the short sides are rounded fully, a capsule.
    RoundedFill(MenuColor tint, double opacity, std::optional<double> radius, QWidget* parent = nullptr);

    void setTint(MenuColor tint, double opacity);
    MenuColor tint() const { return tint_; }
    // A hairline along the edge in the same colour at `opacity`; the fill then keeps to the
    // inside of its middle.
    void setBorder(double opacity, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Border {
        double opacity;
        double width;
    };

    MenuColor tint_;
    double opacity_;
    std::optional<double> radius_;
    std::optional<Border> border_;
};

}  // namespace quillora
