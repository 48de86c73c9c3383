#pragma once

#include <QWidget>

#include "menubar/guidance/PermissionDragSourceView.h"

class QDrag;

namespace quillora {

// The access card drawn and dragged: a 56-point row with the application's icon, name, the
// state's instruction, badge and handle. A press starts the drag at once, without waiting for
// the mouse to move: it carries the application's file URL, allows only a copy and shows a
// picture of the row, which is hidden while the drag runs.
class PermissionDragSourceViewWidget final : public QWidget {
public:
    static constexpr Qt::DropAction dragAction = Qt::CopyAction;

    explicit PermissionDragSourceViewWidget(PermissionHostApp hostApp, QWidget* parent = nullptr);
    ~PermissionDragSourceViewWidget() override;

    const PermissionDragSourceView& view() const { return view_; }
    QWidget* rowView() const;

    // The drag of the card, not started: its data holds the one file URL, its picture is the row.
    QDrag* makeDrag(const QPoint& hotSpot);
    // The card's side of a drag: the row hides when it begins, and the drop action decides the
    // outcome when it ends (a copy is dropped, anything else asks to retry).
    void dragBegan();
    void dragEnded(Qt::DropAction action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Row;

    PermissionDragSourceView view_;
    Row* row_;
};

}  // namespace quillora
