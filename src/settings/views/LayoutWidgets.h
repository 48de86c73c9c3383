#pragma once

#include <QLayout>
#include <QWidget>
#include <vector>

namespace quillora {

// The widgets of `layout` that are a `Widget`, in layout order; spacers, dividers and other
// widgets between them are passed over.
template <class Widget>
std::vector<Widget*> layoutWidgets(const QLayout& layout)
{
    std::vector<Widget*> widgets;
    for (int index = 0; index < layout.count(); ++index) {
        if (auto* widget = dynamic_cast<Widget*>(layout.itemAt(index)->widget())) {
            widgets.push_back(widget);
        }
    }
    return widgets;
}

}  // namespace quillora
