#pragma once

#include <string>

#include "platform/ApplicationBundle.h"

namespace quillora {

// The application's version text: "1.4 (27)" for short version 1.4 and build 27, the short
// version alone when both are equal or the build is missing, the build alone when the short
// version is missing, "Unknown" with neither. Entries that are not text count as missing; an
// empty text counts as present.
std::string appVersionDisplayString(const platform::ApplicationBundle& bundle);

// The running application's version text.
std::string appVersionDisplayString();

}  // namespace quillora
