#pragma once

#include <string>

namespace quillora {

// What the current-app card of the tray menu says when the focus in an application takes no
// suggestions: one sentence for the user that names the application and what to do, in place of
// the focus tracker's reason, which names accessibility attributes ("Missing selection range.")
// and stays in the diagnostics. A reason that already speaks to the user (one that names the
// application) is kept as it is.
std::string focusApplicationNote(const std::string& applicationName, const std::string& reason);

}  // namespace quillora
