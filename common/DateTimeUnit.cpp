/*
 * Implements TDateTime as a count of days since 1899-12-30, with the time of day as the fraction,
 * and converts it to and from civil dates arithmetically. EncodeDateTime and DecodeDateTime are
 * the two conversions everything else rests on. Now reads either the local clock or the clock
 * given to SetClock, under one mutex. The text functions format through FormatDateTime's pattern
 * language and parse the year-month-day form back.
 */
#include "DateTimeUnit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Shifts the year to start in March so the leap day falls at its end. An era is a 400-year
    // cycle of 146097 days, found with floor division even for negative years.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Day 0 of TDateTime is 1899-12-30, so a value is its days since 1970 minus this offset; for
// example, 1970-01-01 encodes as 25569.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30); // negative: days before 1970

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

std::mutex GClockMutex;
// When GClock is empty, Now uses the local system time; both GClock and GClockMutex are read and
// set only while that mutex is held.
TClock GClock;

TDateTime SystemNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    // The milliseconds come from the same time point as the seconds, so the result cannot pair one
    // second with the next second's milliseconds.
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, static_cast<int>(ms)});
}

std::string Pad(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool IsValidDateTime(const TDateTimeParts& p) {
    return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
           p.Day <= DaysInMonth(p.Year, p.Month) && p.Hour >= 0 && p.Hour < 24 && p.Minute >= 0 &&
           p.Minute < 60 && p.Second >= 0 && p.Second < 60 && p.Millisecond >= 0 && p.Millisecond < 1000;
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
    if (!IsValidDateTime(p))
        throw EConvertError("invalid date or time");
    // For example, 1900-01-01 12:00 is 2 days after 1899-12-30 plus 0.5, giving 2.5.
    double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) - kEpochOffset);
    double fraction =
        (p.Hour * 3600000.0 + p.Minute * 60000.0 + p.Second * 1000.0 + p.Millisecond) / 86400000.0;
    return days + fraction;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    // Whole milliseconds, rounded, so 13:49:59.9999 shows as 13:50:00.
    long long totalMs = std::llround(value * 86400000.0);
    // Uses floor division so a negative value keeps a non-negative time of day: -0.25 decodes as
    // day -1 (1899-12-29) at 18:00.
    long long days = totalMs >= 0 ? totalMs / 86400000 : -((-totalMs + 86399999) / 86400000);
    long long msOfDay = totalMs - days * 86400000;
    TDateTimeParts p;
    CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(msOfDay / 3600000);
    p.Minute = static_cast<int>(msOfDay / 60000 % 60);
    p.Second = static_cast<int>(msOfDay / 1000 % 60);
    p.Millisecond = static_cast<int>(msOfDay % 1000);
    return p;
}

TDateTime Now() {
    std::lock_guard<std::mutex> lock(GClockMutex);
    return GClock ? GClock() : SystemNow();
}

void SetClock(TClock clock) {
    std::lock_guard<std::mutex> lock(GClockMutex);
    GClock = std::move(clock);
}

TDateTime IncMinutes(TDateTime value, int minutes) {
    // Works in minutes and divides back: 2.5 plus 90 minutes is (3600 + 90) / 1440 = 2.5625.
    return (value * 1440.0 + minutes) / 1440.0;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    std::string out;
    bool afterHour = false;
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < pattern.size() && Lower(pattern[i + n]) == c)
            ++n;
        return n;
    };
    while (i < pattern.size()) {
        char c = Lower(pattern[i]);
        // Text between double quotes is copied literally, and an unclosed quote runs to the end of
        // the pattern.
        if (pattern[i] == '"') {
            size_t end = pattern.find('"', i + 1);
            if (end == std::string_view::npos)
                end = pattern.size();
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A run of the same letter in either case forms one field, as in "yyyy" or "DD"; any other
        // character is copied as it stands.
        size_t n =
            (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's' || c == 'z') ? run(c) : 0;
        if (n == 0) {
            out.push_back(pattern[i++]);
            continue;
        }
        switch (c) {
        case 'y':
            // One or two y's give the year modulo 100; three or more give the four-digit year.
            out += n <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
            break;
        case 'm':
            // An m run means minutes when the last field before it was an hour, even with literal
            // text in between: "hh:mm" shows minutes and "mm/dd" shows the month.
            out += Pad(afterHour ? p.Minute : p.Month, n >= 2 ? 2 : 1);
            break;
        case 'd':
            out += Pad(p.Day, n >= 2 ? 2 : 1);
            break;
        case 'h':
            out += Pad(p.Hour, n >= 2 ? 2 : 1);
            break;
        case 'n':
            out += Pad(p.Minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            out += Pad(p.Second, n >= 2 ? 2 : 1);
            break;
        case 'z':
            out += Pad(p.Millisecond, n >= 3 ? 3 : 1);
            break;
        }
        afterHour = c == 'h';
        i += n;
    }
    return out;
}

std::string DateToStr(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd", value);
}

std::string TimeToStr(TDateTime value) {
    return FormatDateTime("hh:nn:ss", value);
}

std::string DateTimeToStr(TDateTime value) {
    // A value without a time of day shows the date alone.
    const TDateTimeParts p = DecodeDateTime(value);
    if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0)
        return DateToStr(value);
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", value);
}

TDateTime StrToDateTime(std::string_view text) {
    const std::string original(text);
    auto fail = [&]() -> EConvertError {
        return EConvertError("'" + original + "' is not a valid date and time");
    };
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    auto number = [&](int maxDigits, int& digits) -> int {
        int value = 0;
        digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < maxDigits) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        return value;
    };
    TDateTimeParts p;
    int digits = 0;
    skipBlanks();
    p.Year = number(4, digits);
    if (digits == 0 || i >= text.size() || text[i] != '-')
        throw fail();
    if (digits <= 2) {
        // Two-digit years fall within fifty years of the current one.
        int current = DecodeDateTime(Now()).Year;
        int century = current / 100 * 100;
        p.Year += century;
        // One-digit years take this path too. For example, with the current year 2040 the century
        // is 2000: "95" becomes 2095, which is above 2090, so it turns into 1995, while "90" stays
        // 2090.
        if (p.Year > current + 50)
            p.Year -= 100;
        else if (p.Year <= current - 50)
            p.Year += 100;
    }
    ++i;
    p.Month = number(2, digits);
    if (digits == 0 || i >= text.size() || text[i] != '-')
        throw fail();
    ++i;
    p.Day = number(2, digits);
    if (digits == 0)
        throw fail();
    // The time is read only after at least one blank. Digits glued to the day are left unread, so
    // the end check rejects the text.
    size_t beforeBlanks = i;
    skipBlanks();
    if (i < text.size() && i > beforeBlanks) {
        p.Hour = number(2, digits);
        if (digits == 0 || i >= text.size() || text[i] != ':')
            throw fail();
        ++i;
        p.Minute = number(2, digits);
        if (digits == 0)
            throw fail();
        // Seconds are optional, so "8:05" means 08:05:00.
        if (i < text.size() && text[i] == ':') {
            ++i;
            p.Second = number(2, digits);
            if (digits == 0)
                throw fail();
        }
        skipBlanks();
    }
    // The end check rejects trailing text, and IsValidDateTime rejects impossible values such as
    // month 2 day 30 or hour 24.
    if (i != text.size() || !IsValidDateTime(p))
        throw fail();
    return EncodeDateTime(p);
}
