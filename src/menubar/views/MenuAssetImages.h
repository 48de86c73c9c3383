#pragma once

#include <QImage>
#include <string_view>

namespace quillora {

// The views' own images by name ("WelcomeAppIcon", "apple_intelligence"); a null image for
// any other name.
QImage menuAssetImage(std::string_view name);

}  // namespace quillora
