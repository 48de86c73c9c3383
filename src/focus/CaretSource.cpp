#include "focus/CaretSource.h"

namespace quillora {

std::string_view CaretSource::qualityName(std::optional<CaretGeometryQuality> quality)
{
    return quality ? toRawValue(*quality) : "unknown";
}

std::string CaretSource::primary(std::optional<CaretGeometryQuality> quality)
{
    return std::string(qualityName(quality)) + " primary";
}

std::string CaretSource::primaryFallback(std::optional<CaretGeometryQuality> quality)
{
    return std::string(qualityName(quality)) + " primary-fallback";
}

std::string CaretSource::deep(std::optional<CaretGeometryQuality> quality)
{
    return std::string(qualityName(quality)) + " deep";
}

}  // namespace quillora
