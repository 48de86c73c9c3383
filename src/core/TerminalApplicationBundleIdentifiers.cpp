#include "core/TerminalApplicationBundleIdentifiers.h"

namespace quillora {

const std::set<std::string, std::less<>>& terminalApplicationBundleIdentifiers()
{
    static const std::set<std::string, std::less<>> identifiers(terminalApplicationBundleIdentifierList.begin(),
                                                                terminalApplicationBundleIdentifierList.end());
    return identifiers;
}

}  // namespace quillora
