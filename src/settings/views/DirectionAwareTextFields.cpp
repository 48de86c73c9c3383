#include "settings/views/DirectionAwareTextFields.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextOption>

#include "settings/frame/DirectionAwareTextLayout.h"

namespace quillora {

namespace {

struct QtLayout {
    Qt::LayoutDirection direction;
    Qt::Alignment alignment;
};

QtLayout qtLayout(const QString& text)
{
    const DirectionAwareTextLayout layout = directionAwareTextLayout(text.toStdString());
    const bool rightToLeft = layout.direction == TextLayoutDirection::rightToLeft;
    return {rightToLeft ? Qt::RightToLeft : Qt::LeftToRight,
            layout.alignment == TextFieldAlignment::trailing ? Qt::AlignTrailing : Qt::AlignLeading};
}

void layOut(QLineEdit& field)
{
    const QtLayout layout = qtLayout(field.text());
    field.setLayoutDirection(layout.direction);
    field.setAlignment(layout.alignment | Qt::AlignVCenter);
}

void layOut(QPlainTextEdit& field)
{
    const QtLayout layout = qtLayout(field.toPlainText());
    field.setLayoutDirection(layout.direction);
    QTextOption option = field.document()->defaultTextOption();
    option.setTextDirection(layout.direction);
    option.setAlignment(layout.alignment);
    field.document()->setDefaultTextOption(option);
}

}  // namespace

void applyDirectionAwareTextLayout(QLineEdit& field)
{
    layOut(field);
    QObject::connect(&field, &QLineEdit::textChanged, &field, [&field] { layOut(field); });
}

void applyDirectionAwareTextLayout(QPlainTextEdit& field)
{
    layOut(field);
    QObject::connect(&field, &QPlainTextEdit::textChanged, &field, [&field] { layOut(field); });
}

}  // namespace quillora
