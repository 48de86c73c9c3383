#pragma once

#include "settings/frame/DirectionAwareTextLayout.h"

class QLineEdit;
class QPlainTextEdit;

namespace quillora {

// Lays a free-text field out by its current text (right to left and trailing-aligned for text
// that starts in a right-to-left script); call again after every change of the text.
void applyDirectionAwareTextLayout(QLineEdit& field);
void applyDirectionAwareTextLayout(QPlainTextEdit& field);

}  // namespace quillora
