#include "overlay/GhostFontSizeStabilizer.h"

#include <algorithm>

namespace quillora {

double GhostFontSizeStabilizer::stabilizedCaretHeight(double caretHeight, std::optional<double> fieldHeight,
                                                      uint64_t focusSessionKey)
{
    double height = caretHeight;
    if (caretFillsTallField(caretHeight, fieldHeight)) {
        height = 20;
    } else if (caretHeight <= 0) {
        return caretHeight;
    }
    if (this->focusSessionKey != focusSessionKey) {
        this->focusSessionKey = focusSessionKey;
        minimumCaretHeight = height;
        return height;
    }
    minimumCaretHeight = std::min(minimumCaretHeight.value_or(height), height);
    return *minimumCaretHeight;
}

bool caretFillsTallField(double caretHeight, std::optional<double> fieldHeight)
{
    return fieldHeight && caretHeight > 20 && *fieldHeight >= 64 && caretHeight >= 0.65 * *fieldHeight;
}

double ghostFontSizeForCaretHeight(double caretHeight, CaretGeometryQuality caretQuality)
{
    const double cap = caretQuality == CaretGeometryQuality::estimated ? 16.0 : 24.0;
    return std::min(std::max(0.78 * caretHeight, 14.0), cap);
}

}  // namespace quillora
