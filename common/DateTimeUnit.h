#pragma once
// Date-time values: days since 1899-12-30 00:00:00 local time, the time of day as the fraction.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

using TDateTime = double;

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EConvertError for an impossible date or time.
TDateTime EncodeDateTime(const TDateTimeParts& parts);
TDateTimeParts DecodeDateTime(TDateTime value);
bool IsValidDateTime(const TDateTimeParts& parts);

// The local date and time now, through the clock tests may replace.
TDateTime Now();
using TClock = std::function<TDateTime()>;
// Replaces the clock; an empty function restores the system clock.
void SetClock(TClock clock);

// Adds minutes the way the host always has: (value * 1440 + minutes) / 1440.
TDateTime IncMinutes(TDateTime value, int minutes);

// Formats with the pattern letters yyyy yy mm m dd d hh h nn n ss s zzz, in either letter case;
// "mm" right after an hour is minutes. Other characters are copied; text in double quotes is literal.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// The program-wide text forms: "yyyy-MM-dd" dates, "hh:mm:ss" times.
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// Parses "yyyy-MM-dd", optionally followed by blanks and "hh:mm" or "hh:mm:ss"; blanks around are ignored.
// Throws EConvertError with the message "'<text>' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text);
