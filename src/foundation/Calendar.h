#pragma once

// The user's calendar: the Gregorian calendar in a time zone, for grouping dates by calendar
// day. Days are the zone's wall-clock days, so a day in which the clocks change lasts 23 or
// 25 hours. May be used from any thread.

#include <memory>
#include <optional>
#include <string_view>

#include "foundation/WallTime.h"

namespace quillora::foundation {

class Calendar {
public:
    // The user's current calendar: the process's time zone (the TZ variable, else the
    // system's), read at each use.
    Calendar() = default;
    // The calendar in the zone of that identifier ("Europe/Berlin", "UTC"); none for an
    // identifier that names no zone.
    static std::optional<Calendar> withTimeZone(std::string_view identifier);

    // The first moment of the calendar day that holds `date` (where midnight is skipped by a
    // change of time, the first moment that exists). The date itself should the calendar fail.
    WallTime startOfDay(WallTime date) const;
    // `date` moved by whole calendar days, keeping its wall-clock time; none when the calendar
    // cannot compute it.
    std::optional<WallTime> addingDays(int days, WallTime date) const;
    // Whether both dates fall on the same calendar day.
    bool isDateInSameDay(WallTime first, WallTime second) const;

    // A calendar day: from its first moment up to the first moment of the next day.
    struct DayInterval {
        WallTime start{};
        WallTime end{};

        bool contains(WallTime date) const { return start <= date && date < end; }
    };
    // The calendar day that holds `date`; from the date to the same time a day later should
    // the calendar fail.
    DayInterval dayInterval(WallTime date) const;

private:
    class Zone;
    explicit Calendar(std::shared_ptr<const Zone> zone) : zone_(std::move(zone)) {}

    // None for the process's zone.
    std::shared_ptr<const Zone> zone_;
};

}  // namespace quillora::foundation
