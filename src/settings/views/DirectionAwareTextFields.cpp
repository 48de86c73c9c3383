#include "settings/views/DirectionAwareTextFields.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextOption>

namespace quillora {
namespace {

Qt::LayoutDirection direction(const DirectionAwareTextLayout& layout)
{
    return layout.direction == TextLayoutDirection::rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

// Right-to-left text stands at the right edge, other text at the left edge, whatever the
// window's own direction.
Qt::Alignment alignment(const DirectionAwareTextLayout& layout)
{
    return (layout.alignment == TextFieldAlignment::trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

}  // namespace

void applyDirectionAwareTextLayout(QLineEdit& field)
{
    const auto layout = directionAwareTextLayout(field.text().toStdString());
    if (field.layoutDirection() != direction(layout)) {
        field.setLayoutDirection(direction(layout));
    }
    const Qt::Alignment wanted = alignment(layout) | Qt::AlignVCenter;
    if (field.alignment() != wanted) {
        field.setAlignment(wanted);
    }
}

void applyDirectionAwareTextLayout(QPlainTextEdit& field)
{
    const auto layout = directionAwareTextLayout(field.toPlainText().toStdString());
    if (field.layoutDirection() != direction(layout)) {
        field.setLayoutDirection(direction(layout));
        QTextOption option = field.document()->defaultTextOption();
        option.setTextDirection(direction(layout));
        option.setAlignment(alignment(layout));
        field.document()->setDefaultTextOption(option);
    }
}

}  // namespace quillora
