#include "output/NoopWordRecognizer.h"

namespace quillora {

foundation::Task<bool> NoopWordRecognizer::isValidWordAsync(std::string /*word*/,
                                                            std::optional<std::string> /*language*/) const
{
    co_return true;
}

}  // namespace quillora
