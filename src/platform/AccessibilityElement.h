#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quillora::platform {

// A handle of one accessibility element of some application (or of the system-wide element).
// Handles are cheap to copy; two handles are equal when they denote the same element object,
// and equal handles have equal hashes. A handle says nothing about whether its element still
// exists: requests through Accessibility answer that. Reading its process identifier is a
// request too (Accessibility::processIdentifier), and can fail.
class AccessibilityElement {
public:
    // What an implementation of Accessibility keeps in a handle.
    class Reference {
    public:
        virtual ~Reference() = default;
        virtual bool denotesSameObject(const Reference& other) const = 0;
        // Stable for the element object's life; deterministic where the implementation can be.
        virtual std::uint64_t hash() const = 0;
    };

    // Throws std::invalid_argument for a null reference.
    explicit AccessibilityElement(std::shared_ptr<const Reference> reference);

    const Reference& reference() const { return *reference_; }
    std::uint64_t hash() const { return reference_->hash(); }

    bool operator==(const AccessibilityElement& other) const
    {
        return reference_ == other.reference_ || reference_->denotesSameObject(*other.reference_);
    }

private:
    std::shared_ptr<const Reference> reference_;
};

}  // namespace quillora::platform

template <>
struct std::hash<quillora::platform::AccessibilityElement> {
    std::size_t operator()(const quillora::platform::AccessibilityElement& element) const noexcept
    {
        return static_cast<std::size_t>(element.hash());
    }
};
