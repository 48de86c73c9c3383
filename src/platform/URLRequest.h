#pragma once

#include "foundation/Bytes.h"
#include "platform/HTTPHeaderField.h"

#include <string>
#include <string_view>

namespace quillora::platform {

// How a request may use locally cached replies. Our HTTP client keeps no cache, so every
// policy fetches from the server; the value travels with the request as the callers set it.
enum class URLRequestCachePolicy {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
};

// One HTTP request: where it goes, how, with which header fields (sent in this order) and body.
struct URLRequest {
    std::string url;
    std::string httpMethod = "GET";
    HTTPHeaderFields allHTTPHeaderFields;
    foundation::Bytes httpBody;
    // Seconds without any byte moving (connecting included) after which the request fails
    // as timed out; not a limit on the whole transfer.
    double timeoutInterval = 60.0;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;

    // Sets the field, replacing the value of a field of that name (in any case) where there is one.
    void setValue(std::string value, std::string_view field)
    {
        for (HTTPHeaderField& existing : allHTTPHeaderFields) {
            if (isSameHeaderName(existing.name, field)) {
                existing.value = std::move(value);
                return;
            }
        }
        allHTTPHeaderFields.push_back({std::string(field), std::move(value)});
    }
    std::optional<std::string> value(std::string_view field) const { return headerValue(allHTTPHeaderFields, field); }

    bool operator==(const URLRequest&) const = default;
};

}  // namespace quillora::platform
