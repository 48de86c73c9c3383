#pragma once

namespace quillora::testing {

// Switches the test desktop's accessibility status (org.a11y.Status IsEnabled on the session
// bus), as a settings panel or the program's permission step does; false when the bus does
// not answer.
bool setAccessibilityEnabled(bool enabled);

}  // namespace quillora::testing
