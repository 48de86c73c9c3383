#include "local_models/RuntimeDebugLog.h"

#include "foundation/DebugLog.h"

namespace quillora {

void writeRuntimeDebugLine(std::string_view line) { foundation::writeDebugLine(line); }

}  // namespace quillora
