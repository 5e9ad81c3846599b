// Workers of the calendar-field module that the period-boundary and Easter
// modules share. Internal to the library: none of them is exported.
#pragma once

#include "vexal/date_functions.h"

// Weekday of a timestamp, 1 = Sunday to 7 = Saturday.
int intern_dayofweek(const ISC_TIMESTAMP* ts) noexcept;

// Day of the year of a timestamp, 1 to 366.
int intern_dayofyear(const ISC_TIMESTAMP* ts) noexcept;

// Week and year of the Sunday-week scheme with the four-day rule (week 1
// holds the year's first Wednesday).
void i_week_of_year(const ISC_TIMESTAMP* ts, int* week, int* year) noexcept;

// Weekday (1 = Sunday to 7 = Saturday) of 1 January of the timestamp's year
// plus `offset`.
int intern_wd11(const ISC_TIMESTAMP* ts, int offset) noexcept;

// ISO 8601 week number.
int intern_kalenderwoche(const ISC_TIMESTAMP* ts) noexcept;
