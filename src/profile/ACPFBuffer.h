#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "foundation/Bytes.h"

namespace quillora {

// The read-only bytes of a whole profile file: a private read-only memory mapping of the file,
// or bytes held in memory (a profile just encoded, tests). The bytes never change and stay
// valid as long as the buffer lives; profiles and their special-list slices share it.
//
// A mapping reflects the file it was made from: the file must not be truncated or rewritten
// in place while mapped (profiles are replaced by renaming a new file over the old one, which
// leaves existing mappings intact).
class ACPFBuffer {
public:
    // Maps the whole file read-only. Throws foundation::files::FileError when the file cannot
    // be opened, is not a regular file, or cannot be mapped.
    static std::shared_ptr<const ACPFBuffer> mapFile(const std::filesystem::path& path);
    static std::shared_ptr<const ACPFBuffer> fromBytes(foundation::Bytes bytes);

    ACPFBuffer(const ACPFBuffer&) = delete;
    ACPFBuffer& operator=(const ACPFBuffer&) = delete;
    ~ACPFBuffer();

    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    ACPFBuffer() = default;

    foundation::Bytes owned_;
    void* mapping_ = nullptr;  // set only for a mapped file; unmapped on destruction
    std::span<const uint8_t> bytes_;
};

}  // namespace quillora
