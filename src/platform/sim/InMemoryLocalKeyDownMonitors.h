#pragma once

#include "platform/LocalKeyDownMonitors.h"

#include <cstddef>
#include <map>

namespace quillora::platform {

// Monitors held in memory; a test delivers key-downs to them, the one installed last first.
class InMemoryLocalKeyDownMonitors final : public LocalKeyDownMonitors {
public:
    std::optional<Token> addLocalKeyDownMonitor(Handler handler) override;
    void removeMonitor(Token token) override;

    // Passes the key-down through the monitors until one swallows it.
    KeyEventDisposition deliver(const LocalKeyDown& keyDown);

    std::size_t monitorCount() const { return handlers_.size(); }
    std::size_t installCount() const { return installs_; }
    // While set, installing fails.
    void setInstallFails(bool fails) { installFails_ = fails; }

private:
    std::map<Token, Handler> handlers_;
    Token nextToken_ = 1;
    std::size_t installs_ = 0;
    bool installFails_ = false;
};

}  // namespace quillora::platform
