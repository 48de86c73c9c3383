#include "profile/ACPFWriteError.h"

namespace quillora {
namespace {

using WriteError = ACPFWriteError;

std::string describe(const WriteError::wrongRecordCount& c)
{
    return "ACPFWriter: expected exactly " + std::to_string(c.expected) + " records, got " + std::to_string(c.actual);
}
std::string describe(const WriteError::recordOutOfRange& c)
{
    return "ACPFWriter: token id " + std::to_string(c.tokenID) + " out of range for vocab size " +
           std::to_string(c.vocabSize);
}
std::string describe(const WriteError::tokenBytesTooLong& c)
{
    return "ACPFWriter: token " + std::to_string(c.tokenID) + " bytes length " + std::to_string(c.length) +
           " exceeds max " + std::to_string(c.max);
}
std::string describe(const WriteError::familyStringTooLong& c)
{
    return "ACPFWriter: model_family string length " + std::to_string(c.length) + " exceeds max " +
           std::to_string(c.max);
}

}  // namespace

ACPFWriteError::ACPFWriteError(Case errorCase)
    : std::runtime_error(std::visit([](const auto& c) { return describe(c); }, errorCase)), case_(std::move(errorCase))
{
}

}  // namespace quillora
