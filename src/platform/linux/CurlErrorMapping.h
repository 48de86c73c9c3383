#pragma once

#include "platform/URLError.h"

#include <curl/curl.h>

namespace quillora::platform {

// The URL loading error code of a failed libcurl transfer: one table for every failure that
// libcurl itself reports (time-outs, cancellations and file failures that our client detects
// itself carry their codes directly).
URLError::Code urlErrorCode(CURLcode result);

}  // namespace quillora::platform
