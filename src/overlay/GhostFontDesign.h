#pragma once

namespace quillora {

// The design of the ghost text's font: the system's default design, or monospaced for fields
// whose text is monospaced.
enum class GhostFontDesign { system, monospaced };

}  // namespace quillora
