#include "profile/ACPFBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/Files.h"

namespace quillora {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int errorNumber)
{
    throw foundation::files::FileError(what + " " + path.string() + ": " + std::strerror(errorNumber), errorNumber);
}

}  // namespace

std::shared_ptr<const ACPFBuffer> ACPFBuffer::mapFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("Cannot open", path, errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        fail("Cannot read the status of", path, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        fail("Cannot map", path, S_ISDIR(status.st_mode) ? EISDIR : ENODEV);
    }
    std::shared_ptr<ACPFBuffer> buffer(new ACPFBuffer());
    const auto size = static_cast<size_t>(status.st_size);
    if (size > 0) {  // an empty file cannot be mapped; its buffer is simply empty
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            fail("Cannot map", path, error);
        }
        buffer->mapping_ = mapping;
        buffer->bytes_ = std::span(static_cast<const uint8_t*>(mapping), size);
    }
    ::close(fd);  // the mapping keeps the file's pages reachable
    return buffer;
}

std::shared_ptr<const ACPFBuffer> ACPFBuffer::fromBytes(foundation::Bytes bytes)
{
    std::shared_ptr<ACPFBuffer> buffer(new ACPFBuffer());
    buffer->owned_ = std::move(bytes);
    buffer->bytes_ = buffer->owned_;
    return buffer;
}

ACPFBuffer::~ACPFBuffer()
{
    if (mapping_ != nullptr) {
        ::munmap(mapping_, bytes_.size());
    }
}

}  // namespace quillora
