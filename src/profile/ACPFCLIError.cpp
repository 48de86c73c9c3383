#include "profile/ACPFCLIError.h"

#include <utility>

namespace quillora {
namespace {

std::string describe(const ACPFCLIError::selfCheckFailed& error)
{
    std::string text = "Profile self-check failed:";
    for (const ProfileSelfCheck::Failure& failure : error.failures) {
        text += "\n  - " + failure.description();
    }
    return text;
}

}  // namespace

ACPFCLIError::ACPFCLIError(Case errorCase)
    : std::runtime_error(std::visit([](const auto& value) { return describe(value); }, errorCase)),
      case_(std::move(errorCase))
{
}

}  // namespace quillora
