#pragma once

#include <compare>
#include <string>

namespace quillora::foundation {

// A point on the wall clock (a calendar date), kept as seconds since the reference date
// 2001-01-01T00:00:00Z, the epoch in which the application's stored dates are counted.
// Debounces, expiries and timestamps use it; intervals that must not jump with clock
// changes use the monotonic uptime instead (ProcessInfo::systemUptime()).
//
// WallTime::now() reads the installed main executor's clock, so tests move it with the
// virtual-time executor; without an installed executor it reads the system clock.
class WallTime {
public:
    // Seconds from 1970-01-01T00:00:00Z to the reference date.
    static constexpr double referenceDateSince1970 = 978307200.0;

    // The reference date itself.
    constexpr WallTime() = default;

    // 0001-01-01T00:00:00Z (proleptic Gregorian): earlier than any time the program meets,
    // the initial value of expiries that have never been set.
    static constexpr WallTime distantPast() { return WallTime(-63'113'904'000.0); }

    static WallTime now();
    // The system's wall clock, whatever executor is installed.
    static WallTime systemNow();

    static constexpr WallTime fromTimeIntervalSinceReferenceDate(double seconds) { return WallTime(seconds); }
    static constexpr WallTime fromTimeIntervalSince1970(double seconds)
    {
        return WallTime(seconds - referenceDateSince1970);
    }

    constexpr double timeIntervalSinceReferenceDate() const { return sinceReferenceDate_; }
    constexpr double timeIntervalSince1970() const { return sinceReferenceDate_ + referenceDateSince1970; }
    // Seconds from `earlier` to this date; negative when `earlier` is later.
    constexpr double timeIntervalSince(WallTime earlier) const
    {
        return sinceReferenceDate_ - earlier.sinceReferenceDate_;
    }

    constexpr WallTime operator+(double seconds) const { return WallTime(sinceReferenceDate_ + seconds); }
    constexpr WallTime operator-(double seconds) const { return WallTime(sinceReferenceDate_ - seconds); }
    constexpr double operator-(WallTime earlier) const { return timeIntervalSince(earlier); }
    constexpr WallTime& operator+=(double seconds)
    {
        sinceReferenceDate_ += seconds;
        return *this;
    }
    constexpr WallTime& operator-=(double seconds)
    {
        sinceReferenceDate_ -= seconds;
        return *this;
    }

    constexpr auto operator<=>(const WallTime&) const = default;

private:
    constexpr explicit WallTime(double sinceReferenceDate) : sinceReferenceDate_(sinceReferenceDate) {}

    double sinceReferenceDate_ = 0;
};

// The internet date-time form in UTC with whole seconds (the fraction dropped), such as
// "2024-05-06T07:08:09Z".
std::string iso8601String(WallTime time);

}  // namespace quillora::foundation
