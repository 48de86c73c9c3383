#pragma once

#include <QCheckBox>

namespace quillora {

// A small switch for the menus' on/off settings: a check box (checkable, reached by
// accessibility as a check box) drawn as a pill whose knob moves to the trailing end in the
// accent colour when on. Its text, if any, is its accessible name and is not drawn.
class SwitchToggle final : public QCheckBox {
public:
    explicit SwitchToggle(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

}  // namespace quillora
