/*
 * Checks the date-time helpers on TDateTime day numbers. EncodeDateTime and DecodeDateTime convert
 * between parts and a count of days from 1899-12-30, with the time of day as the fraction.
 * FormatDateTime renders patterns, IncMinutes shifts a value, and StrToDateTime parses text or
 * throws EConvertError. Now and the two-digit year both read the clock given to SetClock, which
 * ClockGuard fixes for one test and clears when it goes out of scope.
 */
#include "DateTimeUnit.h"

#include <gtest/gtest.h>

namespace {
// Lets cases read as a date, with the time optional and defaulting to midnight.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s});
}

class ClockGuard {
public:
    // The fixed instant is captured by value in the function handed to SetClock. The destructor
    // clears the clock with an empty function, the same reset the record store fixture uses.
    explicit ClockGuard(TDateTime fixed) {
        SetClock([fixed] { return fixed; });
    }
    ~ClockGuard() { SetClock({}); }
};
} // namespace

TEST(DateTime, DayNumbersCountFrom18991230) {
    EXPECT_DOUBLE_EQ(At(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(At(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(At(2008, 5, 3), 39571.0);
    EXPECT_DOUBLE_EQ(At(2008, 5, 3, 12), 39571.5);
    // Decoding is checked on a leap day at 23:59:58, next to both the month end and the day end.
    TDateTimeParts p = DecodeDateTime(At(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(p.Year, 2024);
    EXPECT_EQ(p.Month, 2);
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 23);
    EXPECT_EQ(p.Minute, 59);
    EXPECT_EQ(p.Second, 58);
}

// Pattern letters match in either case. yy gives two digits of the year and nn gives minutes, and
// text between fields, such as a trailing blank, is copied as is.
TEST(DateTime, FormatsThePatternsTheProgramsUse) {
    TDateTime t = At(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss ", t), "2024-03-05 14:07:09 ");
    EXPECT_EQ(FormatDateTime("yyyymmdd", t), "20240305");
    EXPECT_EQ(FormatDateTime("yymmddhhnnss", t), "240305140709");
    EXPECT_EQ(FormatDateTime("YYYY-MM-DD HH:NN:SS", t), "2024-03-05 14:07:09");
    EXPECT_EQ(FormatDateTime("hh:mm", t), "14:07"); // mm after an hour is minutes
    EXPECT_EQ(DateTimeToStr(t), "2024-03-05 14:07:09");
    EXPECT_EQ(DateToStr(t), "2024-03-05");
    EXPECT_EQ(TimeToStr(t), "14:07:09");
}

// Minus 10 minutes from 00:05 gives 23:55 of the day before, because the shift is made on the day
// number.
TEST(DateTime, MovingByMinutesCrossesMidnight) {
    TDateTime t = At(2008, 5, 3, 0, 5, 0);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", IncMinutes(t, -10)), "2008-05-02 23:55:00");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", IncMinutes(At(2008, 5, 5, 12), 30)),
              "2008-05-05 12:30:00");
}

// Parsing accepts one-digit month, day and hour fields, blanks around and between the date and
// time, a missing seconds field, and a date alone, which reads as midnight.
TEST(DateTime, ParsesTheProgramWideForm) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2008-05-03 14:00:00", "2008-05-03 14:00:00"},    {"2008-5-3 9:07:01", "2008-05-03 09:07:01"},
        {"  2008-05-03   14:00  ", "2008-05-03 14:00:00"}, {"2008-05-03", "2008-05-03 00:00:00"},
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", StrToDateTime(c.text)), c.expected) << c.text;
}

// Out-of-range parts (including 24:00 and 29 February in a non-leap year), other separators, a
// time alone, trailing text and an hour without minutes all throw EConvertError whose message
// quotes the input.
TEST(DateTime, RefusesImpossibleOrMalformedText) {
    const char* bad[] = {"2008-13-40 10:00:00",
                         "2023-02-29 10:00:00",
                         "2008-05-03 24:00:00",
                         "2008-05-03 10:60:00",
                         "2008/05/03 10:00:00",
                         "10:00:00",
                         "",
                         "2008-05-03x",
                         "2008-05-03 10",
                         "abc"};
    for (const char* text : bad) {
        try {
            StrToDateTime(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid date and time");
        }
    }
}

// With the clock late in 2026, 08 becomes 2008 and 99 becomes 1999, so the century of a two-digit
// year depends on the clock's year.
TEST(DateTime, TwoDigitYearsAndNowFollowTheInjectedClock) {
    ClockGuard clock(At(2026, 12, 15, 23, 59, 0));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", Now()), "2026-12-15 23:59");
    EXPECT_EQ(FormatDateTime("yyyy", StrToDateTime("08-05-03")), "2008");
    EXPECT_EQ(FormatDateTime("yyyy", StrToDateTime("99-05-03")), "1999");
}
