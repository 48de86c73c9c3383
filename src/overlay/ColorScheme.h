#pragma once

namespace quillora {

// The system appearance that a view is drawn in.
enum class ColorScheme { light, dark };

}  // namespace quillora
