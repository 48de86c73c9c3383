#include "platform/sim/InMemoryLocalKeyDownMonitors.h"

#include <vector>

namespace quillora::platform {

std::optional<LocalKeyDownMonitors::Token> InMemoryLocalKeyDownMonitors::addLocalKeyDownMonitor(Handler handler)
{
    if (installFails_) {
        return std::nullopt;
    }
    ++installs_;
    const Token token = nextToken_++;
    handlers_.emplace(token, std::move(handler));
    return token;
}

void InMemoryLocalKeyDownMonitors::removeMonitor(Token token) { handlers_.erase(token); }

KeyEventDisposition InMemoryLocalKeyDownMonitors::deliver(const LocalKeyDown& keyDown)
{
    // A handler may remove monitors, its own included: walk a copy, newest first, and skip
    // the ones removed meanwhile.
    std::vector<Token> tokens;
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
        tokens.push_back(it->first);
    }
    for (const Token token : tokens) {
        const auto found = handlers_.find(token);
        if (found == handlers_.end()) {
            continue;
        }
        const Handler handler = found->second;
        if (handler(keyDown) == KeyEventDisposition::swallow) {
            return KeyEventDisposition::swallow;
        }
    }
    return KeyEventDisposition::pass;
}

}  // namespace quillora::platform
