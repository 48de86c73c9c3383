#pragma once

#include <string_view>

#include <QString>

namespace quillora::platform {

// The program's own UTF-8 text (its tables, models and settings) as Qt holds it.
inline QString qtText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quillora::platform
