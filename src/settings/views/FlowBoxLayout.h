#pragma once

#include <QLayout>
#include <QList>

#include "settings/controls/FlowLayout.h"

namespace quillora {

// A Qt layout that places its items by FlowLayout: lines that wrap at the layout's width, its
// height depending on that width. Every item keeps its size hint.
class FlowBoxLayout final : public QLayout {
public:
    explicit FlowBoxLayout(QWidget* parent = nullptr, double spacing = 8);
    ~FlowBoxLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<foundation::Size> itemSizes() const;

    FlowLayout flow_;
    QList<QLayoutItem*> items_;
};

}  // namespace quillora
