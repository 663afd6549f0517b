#pragma once
// Time zones for the date-time tests: a scope under another zone of the
// process, the zones every case runs under, and the clocks that some of them
// skip.
//
// Qt 6.4.2 on Linux follows a change of TZ at once: a local conversion right
// after setenv() uses the new zone, with or without tzset(), and
// QTimeZone::systemTimeZoneId() names it (checked by a conversion after each
// change); nothing cached asks for a restart. tzset() is still called here
// for the C library's own callers of localtime().
// Offsets() shows whether the zone really is in effect: a named zone needs the
// tzdata package, and without it the C library falls back to UTC in silence,
// so a test meant to run away from UTC would pass for the wrong reason.

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // The machine's local offset from UTC, in seconds, at noon of 15 January
    // and of 15 July of the given year.
    static std::pair<int, int> Offsets(int year) {
        return {QDateTime(QDate(year, 1, 15), QTime(12, 0)).offsetFromUtc(),
                QDateTime(QDate(year, 7, 15), QTime(12, 0)).offsetFromUtc()};
    }

private:
    std::optional<std::string> saved_;  // TZ before, if it was set
};

// The zones the cases run under, with their offsets from UTC (seconds) in
// January and July 2019, which prove the zone is in effect.
struct Zone {
    const char* tz;
    int january, july;
};
inline const std::vector<Zone> zones = {
    {"UTC", 0, 0},
    {"Europe/Berlin", 3600, 7200},
    {"America/New_York", -18000, -14400},
    {"America/Santiago", -10800, -14400},
    {"America/Sao_Paulo", -7200, -10800},
    {"<+0930>-9:30", 34200, 34200},  // a POSIX rule, away from UTC without the zone database
};

// Runs check under every zone, after making sure the zone took effect.
template <typename F>
void InEveryZone(F&& check) {
    for (const Zone& z : zones) {
        SCOPED_TRACE(std::string("TZ=") + z.tz);
        ScopedTimeZone tz(z.tz);
        const auto [january, july] = ScopedTimeZone::Offsets(2019);
        ASSERT_EQ(january, z.january) << "the zone is not in effect (tzdata installed?)";
        ASSERT_EQ(july, z.july) << "the zone is not in effect (tzdata installed?)";
        check();
    }
}

// The first four lie in a gap of one of the zones above (a local time that
// does not exist), the fifth in Berlin's repeated autumn hour; the last is
// ordinary, with milliseconds.
struct Clock {
    const char* text;  // as stored and as shown
    QDate date;
    QTime time;
};
inline const std::vector<Clock> clocks = {
    {"2019-09-08", {2019, 9, 8}, {0, 0}},  // Santiago: the change at midnight skips the day's first hour
    {"2018-11-04", {2018, 11, 4}, {0, 0}},  // Sao Paulo: likewise
    {"2019-03-31 02:30:00", {2019, 3, 31}, {2, 30}},  // Berlin: inside the hour skipped in spring
    {"2021-03-14 02:15:00", {2021, 3, 14}, {2, 15}},  // New York: likewise
    {"2019-10-27 02:30:00", {2019, 10, 27}, {2, 30}},  // Berlin: the hour that comes twice in autumn
    {"2026-05-01 12:00:00.250", {2026, 5, 1}, {12, 0, 0, 250}},
};

// The clock of a case as Variant keeps it.
inline QDateTime Utc(const Clock& c) { return QDateTime(c.date, c.time, Qt::UTC); }

