#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// What the clipboard can offer a prompt. Main thread only.
class ClipboardContextProviding {
public:
    virtual ~ClipboardContextProviding() = default;

    // The general pasteboard's change count, which grows whenever its contents change.
    virtual int64_t changeCount() const = 0;
    // The plain-text clipboard content, or for a copied image its recognised text and
    // description; none when the pasteboard holds nothing usable.
    virtual std::optional<std::string> currentContext() = 0;
};

}  // namespace quillora
