#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "foundation/Geometry.h"

class QWidget;

namespace quillora {

// Measures a button's rectangle on the screen, y up from the bottom-left corner of the primary
// screen, for the permission guide to fly out of it. It measures on every show, move and resize
// of the button, on moves of the button's window and on each update() of its owner, and hands
// the rectangle to the owner's write function on the next turn of the main executor, never
// during the event that caused it. Nothing is compared: an unchanged rectangle is written again,
// so an owner that ignores an equal rectangle settles after one round. A button that is not
// shown is not measured, and the owner's rectangle keeps its value (all zeros at first).
// Main thread only; it is a child of the button.
class ScreenFrameReader final : public QObject {
public:
    using Write = std::function<void(foundation::Rect)>;

    ScreenFrameReader(QWidget* button, Write write);
    ~ScreenFrameReader() override;

    // The owner's update: installs the write function as it now stands and reports at once.
    void update(Write write);
    void update();

    // Measures now and writes on the next turn.
    void reportFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();

    QWidget* button_;
    QPointer<QWidget> window_;
    Write write_;
    // Reports posted after the reader is gone write nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillora
