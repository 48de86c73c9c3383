#include "platform/UrlOpener.h"

#include "foundation/URLComponents.h"

namespace quillora::platform {

bool UrlOpener::revealFile(const std::filesystem::path& file)
{
    return open(foundation::fileURL(file.parent_path().string()));
}

}  // namespace quillora::platform
