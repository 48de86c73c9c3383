#include "app/QuilloraSparkleUpdaterDelegate.h"

#include "foundation/DebugLog.h"

namespace quillora {

void QuilloraSparkleUpdaterDelegate::updaterWillRelaunchApplication()
{
    if (foundation::isDebugLogEnabled()) {
        output_("[QuilloraSparkleUpdaterDelegate] Preparing for the relaunch after the update.");
    }
}

}  // namespace quillora
