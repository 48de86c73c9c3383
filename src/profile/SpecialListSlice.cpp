#include "profile/SpecialListSlice.h"

#include <stdexcept>

#include "profile/LittleEndian.h"

namespace quillora {

int32_t SpecialListSlice::operator[](size_t index) const
{
    if (index >= length_) {
        throw std::out_of_range("special list index " + std::to_string(index) + " outside 0..<" +
                                std::to_string(length_));
    }
    return readLittleEndian<int32_t>(data_->bytes(), static_cast<size_t>(offset_ + 4 * index));
}

}  // namespace quillora
