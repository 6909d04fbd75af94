#include "server/time_text.hpp"

#include <cstdio>

namespace server {

namespace {

struct Civil {
  long long year;
  unsigned month, day, hour, minute, second;
};

// The civil date of a count of days since 1970-01-01 (H. Hinnant's algorithm).
Civil civil_of(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const long long year = static_cast<long long>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  const auto seconds_of_day = static_cast<unsigned>(rest);
  return {year, month, day, seconds_of_day / 3600, seconds_of_day / 60 % 60, seconds_of_day % 60};
}

}  // namespace

std::string iso8601_utc(std::chrono::system_clock::time_point time) {
  const Civil c = civil_of(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day,
                c.hour, c.minute, c.second);
  return text;
}

std::string compact_utc(std::chrono::system_clock::time_point time) {
  const Civil c = civil_of(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld%02u%02uT%02u%02u%02uZ", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return text;
}

}  // namespace server
