#pragma once

class QLineEdit;
class QPlainTextEdit;

namespace quillora {

// Keeps the field's layout direction and alignment to directionAwareTextLayout of the text it
// holds: right to left and trailing for a text that starts with a right-to-left character,
// else left to right and leading. Applied now and on every change of the text, so a field
// switches while the user types.
void applyDirectionAwareTextLayout(QLineEdit& field);
void applyDirectionAwareTextLayout(QPlainTextEdit& field);

}  // namespace quillora
