#pragma once

#include "platform/RGBABitmap.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillora::testing {

// Why rendered text cannot be recognised with the English data of `dataFolder` (DejaVu Sans of
// fonts-dejavu-core or Tesseract's tesseract-ocr-eng is not installed); none when it can.
std::optional<std::string> textRecognitionProblem(const std::filesystem::path& dataFolder);

// Dark lines of DejaVu Sans at `pixelSize` on an opaque white image of `width` × `height`
// pixels, one line below the other from the top left. Needs the Qt application
// (ensureQtGuiApplication).
platform::RGBABitmap renderedText(const std::vector<std::string>& lines, int pixelSize, int width, int height);

}  // namespace quillora::testing
