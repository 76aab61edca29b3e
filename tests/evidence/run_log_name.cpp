#include "evidence/run_log_name.h"

#include <algorithm>

namespace {

const char kOutput[] = "-output-";
constexpr size_t kDateDigits = 8;
constexpr size_t kNumberDigits = 6;

bool AllDigits(const std::string &text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string RunLogDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[16] = {};
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  return date;
}

std::string RunLogBaseName(const std::string &prefix, std::time_t when, int number) {
  return prefix + kOutput + RunLogDate(when) + "-" + std::to_string(number);
}

bool IsRunLogBaseName(const std::string &prefix, const std::string &name) {
  const std::string head = prefix + kOutput;
  if (name.size() != head.size() + kDateDigits + 1 + kNumberDigits || name.rfind(head, 0) != 0 ||
      name[head.size() + kDateDigits] != '-') {
    return false;
  }
  const std::string date = name.substr(head.size(), kDateDigits);
  const std::string number = name.substr(head.size() + kDateDigits + 1);
  return AllDigits(date) && AllDigits(number) && number[0] != '0';
}
