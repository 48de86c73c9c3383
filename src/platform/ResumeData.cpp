#include "platform/ResumeData.h"

#include <unistd.h>

namespace quillora::platform::detail {

ResumeDataRecord::ResumeDataRecord(std::string url, std::filesystem::path partialFile, std::uint64_t length,
                                   std::string validator)
    : url(std::move(url)), partialFile(std::move(partialFile)), length(length), validator(std::move(validator))
{
}

ResumeDataRecord::~ResumeDataRecord()
{
    if (!taken.load() && !partialFile.empty()) {
        ::unlink(partialFile.c_str());  // a file already gone is what we wanted
    }
}

}  // namespace quillora::platform::detail
