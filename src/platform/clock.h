// The local date and time of a run, read once. SOURCE_DATE_EPOCH, when set
// to a whole number of seconds, gives that instant in UTC instead, so that
// reports can be reproduced.
#pragma once

namespace korval {

struct LocalDateTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

LocalDateTime readLocalDateTime();

}  // namespace korval
