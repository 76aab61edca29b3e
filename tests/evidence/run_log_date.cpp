#include "run_log_date.h"

std::string RunLogDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[16] = {};
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  return date;
}
