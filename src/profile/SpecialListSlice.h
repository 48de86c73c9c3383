#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "profile/ACPFBuffer.h"

namespace quillora {

// One special list of a profile, read in place: `length` token ids stored as little-endian
// 32-bit values from file offset `offset` on. The slice shares the profile's buffer, so it
// stays valid after the profile is gone. The profile only makes slices that lie inside its
// buffer; an index outside 0 to size() - 1 is a caller error and throws std::out_of_range.
class SpecialListSlice {
public:
    class Iterator {
    public:
        // Elements are read by value, like the proxies of std::vector<bool>.
        using iterator_category = std::random_access_iterator_tag;
        using value_type = int32_t;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(const SpecialListSlice* slice, size_t index) : slice_(slice), index_(index) {}

        int32_t operator*() const { return (*slice_)[index_]; }
        int32_t operator[](difference_type n) const { return *(*this + n); }

        Iterator& operator++() { return *this += 1; }
        Iterator operator++(int)
        {
            Iterator previous = *this;
            ++*this;
            return previous;
        }
        Iterator& operator--() { return *this -= 1; }
        Iterator operator--(int)
        {
            Iterator previous = *this;
            --*this;
            return previous;
        }
        Iterator& operator+=(difference_type n)
        {
            index_ = static_cast<size_t>(static_cast<difference_type>(index_) + n);
            return *this;
        }
        Iterator& operator-=(difference_type n) { return *this += -n; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

    private:
        const SpecialListSlice* slice_ = nullptr;
        size_t index_ = 0;
    };

    SpecialListSlice(std::shared_ptr<const ACPFBuffer> data, uint64_t offset, uint64_t length)
        : data_(std::move(data)), offset_(offset), length_(length)
    {
    }

    const std::shared_ptr<const ACPFBuffer>& data() const { return data_; }
    uint64_t offset() const { return offset_; }
    size_t size() const { return static_cast<size_t>(length_); }
    bool empty() const { return length_ == 0; }

    int32_t operator[](size_t index) const;
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
    std::vector<int32_t> toVector() const { return std::vector<int32_t>(begin(), end()); }

private:
    std::shared_ptr<const ACPFBuffer> data_;
    uint64_t offset_;
    uint64_t length_;
};

static_assert(std::random_access_iterator<SpecialListSlice::Iterator>);

}  // namespace quillora
