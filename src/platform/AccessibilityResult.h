#pragma once

#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace quillora::platform {

// Why an accessibility request failed. The kinds are for logs and tests: callers treat every
// failure alike, as "no value".
enum class AccessibilityError {
    notTrusted,  // the process is not a trusted accessibility client
    invalidElement,  // the element no longer exists (its application quit, or it was replaced)
    attributeUnsupported,  // the element has no such attribute, or it cannot be written
    noValue,  // the attribute exists but holds nothing now
    illegalArgument,  // a parameter or written value of the wrong type or out of range
    cannotComplete,  // the application did not answer
    failure,  // any other failure
};

// The answer of an accessibility request: a value, or the error that stopped it.
template <class T>
class [[nodiscard]] AccessibilityResult {
public:
    AccessibilityResult(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    AccessibilityResult(AccessibilityError error) : storage_(std::in_place_index<1>, error) {}

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; throws std::logic_error on an error.
    const T& value() const&
    {
        requireValue();
        return std::get<0>(storage_);
    }
    T&& value() &&
    {
        requireValue();
        return std::get<0>(std::move(storage_));
    }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    // The value, or none on an error.
    std::optional<T> optional() const& { return ok() ? std::optional<T>(std::get<0>(storage_)) : std::nullopt; }

    // The error; throws std::logic_error on a value.
    AccessibilityError error() const
    {
        if (ok()) {
            throw std::logic_error("AccessibilityResult holds a value, not an error.");
        }
        return std::get<1>(storage_);
    }

private:
    void requireValue() const
    {
        if (!ok()) {
            throw std::logic_error("AccessibilityResult holds an error, not a value.");
        }
    }

    std::variant<T, AccessibilityError> storage_;
};

// The answer of a request that gives no value: success, or an error.
template <>
class [[nodiscard]] AccessibilityResult<void> {
public:
    AccessibilityResult() = default;
    AccessibilityResult(AccessibilityError error) : error_(error) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    AccessibilityError error() const
    {
        if (!error_) {
            throw std::logic_error("AccessibilityResult is a success, not an error.");
        }
        return *error_;
    }

private:
    std::optional<AccessibilityError> error_;
};

}  // namespace quillora::platform
