#include "foundation/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace quillora::foundation {

class Calendar::Zone {
public:
    explicit Zone(std::unique_ptr<icu::TimeZone> zone) : zone(std::move(zone)) {}
    const std::unique_ptr<icu::TimeZone> zone;
};

namespace {

constexpr double millisecondsPerSecond = 1000.0;

UDate toUDate(WallTime date) { return date.timeIntervalSince1970() * millisecondsPerSecond; }
WallTime fromUDate(UDate date) { return WallTime::fromTimeIntervalSince1970(date / millisecondsPerSecond); }

// A Gregorian calendar in the zone, set to `date`; none when ICU fails. Skipped wall-clock
// times resolve to the first moment after the gap and repeated ones to their first occurrence,
// so that the start of a day is always a moment of that day.
std::unique_ptr<icu::Calendar> calendarAt(const icu::TimeZone* zone, WallTime date)
{
    if (!std::isfinite(date.timeIntervalSince1970())) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar = zone ? std::make_unique<icu::GregorianCalendar>(*zone, status)
                                                   : std::make_unique<icu::GregorianCalendar>(status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setTime(toUDate(date), status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

}  // namespace

std::optional<Calendar> Calendar::withTimeZone(std::string_view identifier)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())))));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        return std::nullopt;
    }
    return Calendar(std::make_shared<const Zone>(std::move(zone)));
}

WallTime Calendar::startOfDay(WallTime date) const
{
    const std::unique_ptr<icu::Calendar> calendar = calendarAt(zone_ ? zone_->zone.get() : nullptr, date);
    if (!calendar) {
        return date;
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = calendar->get(UCAL_MONTH, status);
    const int32_t day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status)) {
        return date;
    }
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    calendar->set(UCAL_MONTH, month);
    calendar->set(UCAL_DATE, day);
    const UDate start = calendar->getTime(status);
    return U_SUCCESS(status) ? fromUDate(start) : date;
}

std::optional<WallTime> Calendar::addingDays(int days, WallTime date) const
{
    const std::unique_ptr<icu::Calendar> calendar = calendarAt(zone_ ? zone_->zone.get() : nullptr, date);
    if (!calendar) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, days, status);
    const UDate moved = calendar->getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return fromUDate(moved);
}

bool Calendar::isDateInSameDay(WallTime first, WallTime second) const
{
    return startOfDay(first) == startOfDay(second);
}

Calendar::DayInterval Calendar::dayInterval(WallTime date) const
{
    const WallTime start = startOfDay(date);
    const std::optional<WallTime> nextDay = addingDays(1, start);
    const WallTime end = nextDay ? startOfDay(*nextDay) : start;
    return end > start ? DayInterval{start, end} : DayInterval{date, date + 86400};
}

}  // namespace quillora::foundation
