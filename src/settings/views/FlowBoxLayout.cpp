#include "settings/views/FlowBoxLayout.h"

#include <cmath>

namespace quillora {

FlowBoxLayout::FlowBoxLayout(QWidget* parent, double spacing) : QLayout(parent), flow_{spacing}
{
    setContentsMargins(0, 0, 0, 0);
}

FlowBoxLayout::~FlowBoxLayout()
{
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowBoxLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowBoxLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowBoxLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    return items_.takeAt(index);
}

std::vector<foundation::Size> FlowBoxLayout::itemSizes() const
{
    std::vector<foundation::Size> sizes;
    for (const QLayoutItem* item : items_) {
        const QSize hint = item->sizeHint();
        sizes.push_back({static_cast<double>(hint.width()), static_cast<double>(hint.height())});
    }
    return sizes;
}

int FlowBoxLayout::heightForWidth(int width) const
{
    const auto sizes = itemSizes();
    return static_cast<int>(std::ceil(flow_.sizeThatFits(sizes, width).height));
}

QSize FlowBoxLayout::minimumSize() const
{
    // The widest item decides how narrow the layout may become.
    int width = 0;
    for (const QLayoutItem* item : items_) {
        width = std::max(width, item->sizeHint().width());
    }
    return {width, heightForWidth(width)};
}

QSize FlowBoxLayout::sizeHint() const { return minimumSize(); }

void FlowBoxLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const auto arrangement = flow_.arrange(itemSizes(), rect.width());
    for (int index = 0; index < items_.size(); ++index) {
        const foundation::Rect& frame = arrangement.frames[static_cast<size_t>(index)];
        items_[index]->setGeometry(QRect(rect.x() + static_cast<int>(frame.x), rect.y() + static_cast<int>(frame.y),
                                         static_cast<int>(frame.width), static_cast<int>(frame.height)));
    }
}

}  // namespace quillora
