// DOS date and time (INT 21h functions 2Ah and 2Ch): the local calendar date
// and time of day that DOS keeps.
#pragma once

#include <stdint.h>

struct DosDate {
    uint16_t Year;    // 1980 to 2099
    uint8_t Month;    // 1 to 12
    uint8_t Day;      // 1 to 31
    uint8_t Weekday;  // 0 = Sunday
};

struct DosTime {
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
    uint8_t Hundredths;
};

DosDate DosGetDate();
DosTime DosGetTime();
