#include "platform/clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/native_file.h"

namespace korval {

namespace {

bool sourceDateEpoch(time_t& when) {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0) return false;
    when = static_cast<time_t>(value);
    return true;
}

}  // namespace

LocalDateTime readLocalDateTime() {
    time_t when = 0;
    struct tm parts {};
    bool fixed = sourceDateEpoch(when);
    if (!fixed) when = std::time(nullptr);
    bool ok = native::calendarTime(when, fixed, parts);
    LocalDateTime result;
    if (!ok) return result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

}  // namespace korval
