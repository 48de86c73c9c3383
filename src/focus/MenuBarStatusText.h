#pragma once

#include <string>
#include <string_view>

namespace quillora {

// The menu-bar status line without the phrases that only say the program is ready ("Ready. ",
// "Autocomplete is live" and the like, matched in any letter case) and trimmed; "Quillora is
// not ready yet." when nothing else is left.
std::string compactMenuBarStatusText(std::string_view status);

}  // namespace quillora
