#pragma once

#include <optional>

struct _XDisplay;

namespace quillora::testing {

// The moments the program's ghost text panel ("Quillora ghost text") is mapped, as a user sees
// the ghost appear: the map notices of the root's children, read on a connection of its own.
// The GLib main context wakes when a notice comes, so a wait (waitUntil) sees it at once.
class GhostPanelWatch {
public:
    // Throws std::runtime_error without a display.
    GhostPanelWatch();
    ~GhostPanelWatch();
    GhostPanelWatch(const GhostPanelWatch&) = delete;
    GhostPanelWatch& operator=(const GhostPanelWatch&) = delete;

    // The moment (steady clock, microseconds) the panel was last mapped, when that was at or
    // after `since`; reads the notices that came so far.
    std::optional<long long> mappedSince(long long since);
    // The panel's window, once it was mapped.
    std::optional<unsigned long> window() const { return ghost_ != 0 ? std::optional(ghost_) : std::nullopt; }

    // The steady clock in microseconds, as the watch and the test fields' key logs count.
    static long long now();

private:
    void readNotices();
    bool isGhost(unsigned long window);

    _XDisplay* display_ = nullptr;
    unsigned int watch_ = 0;
    unsigned long ghost_ = 0;
    std::optional<long long> lastMapped_;
};

}  // namespace quillora::testing
