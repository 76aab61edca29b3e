#include "failure_keywords.h"

std::vector<std::string> FailureKeywords() {
  return {"error", "warn", "fail", "unable", "invalid", "no such", "not found"};
}
