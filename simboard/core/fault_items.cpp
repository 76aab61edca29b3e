/*
 * Turns the text of the fault variable into a list of Fault records, or throws ToolError at the
 * first malformed item. ParseFaults cuts the text at semicolons and hands each non-empty piece to
 * an ItemParser, which splits it into program, action and value. The kActions table decides what
 * kind of value an action takes and which program may use it, and ParseNumber applies the range
 * for that kind. Nothing is carried out here; the records only describe what to do.
 */
#include "core/fault_items.h"

#include <csignal>
#include <cstddef>
#include <optional>

#include "core/error.h"
#include "core/numbers.h"

namespace simboard {

namespace {

constexpr const char *kPrograms[] = {"fwinfo",   "mkframes", "tvgconf",
                                     "grabconf", "tvgplay",  "grab"};

// optional_status: a status that may be left out, meaning 0.
enum class ValueKind { none, text, status, optional_status, byte_count, seconds, signal };

constexpr long long kMaxSpewBytes = 1LL << 30;
constexpr long long kMaxSleepSeconds = 1'000'000;

struct ActionRule {
  const char *name;
  FaultAction action;
  ValueKind value;
  const char *only_for;  // nullptr: every program
};

// RuleFor compares whole names, so the order of the rows has no effect. An action without a row
// here is rejected as unknown, even if FaultAction has a value for it.
constexpr ActionRule kActions[] = {
    {"exit", FaultAction::exit_status, ValueKind::status, nullptr},
    {"stdout", FaultAction::stdout_line, ValueKind::text, nullptr},
    {"stderr", FaultAction::stderr_line, ValueKind::text, nullptr},
    {"spew", FaultAction::spew_stdout, ValueKind::byte_count, nullptr},
    {"spew-err", FaultAction::spew_stderr, ValueKind::byte_count, nullptr},
    {"hang", FaultAction::hang, ValueKind::none, nullptr},
    {"ignore-term", FaultAction::ignore_term, ValueKind::none, nullptr},
    {"early-exit", FaultAction::early_exit, ValueKind::optional_status, "tvgplay"},
    {"early-signal", FaultAction::early_signal, ValueKind::signal, "tvgplay"},
    {"signal", FaultAction::die_by_signal, ValueKind::signal, nullptr},
    {"no-list", FaultAction::no_list, ValueKind::none, "mkframes"},
    {"leave-child", FaultAction::leave_child, ValueKind::seconds, nullptr},
    {"leave-quiet-child", FaultAction::leave_quiet_child, ValueKind::seconds, nullptr},
    {"daemon", FaultAction::daemon, ValueKind::seconds, nullptr},
};

// Signals whose default action ends the process.
bool IsDeadlySignal(long long n) {
  // By default the listed signals are ignored, or stop or continue the process, so raising one
  // would not end it. Of the rest, 1 to SIGRTMAX pass: 9 is accepted, 0 is not.
  switch (n) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return n >= 1 && n <= SIGRTMAX;
  }
}

std::optional<long long> ParseNumber(ValueKind kind, std::string_view value) {
  switch (kind) {
    case ValueKind::status:
    case ValueKind::optional_status:
      return ParseIntegerIn(value, 0, 255);
    case ValueKind::byte_count:
      return ParseIntegerIn(value, 0, kMaxSpewBytes);
    case ValueKind::seconds:
      return ParseIntegerIn(value, 0, kMaxSleepSeconds);
    case ValueKind::signal: {
      std::optional<long long> number = ParseInteger(value);
      // A number that is no deadly signal gives the same empty result as text that is no number,
      // so ReadValue has a single error path.
      if (number && !IsDeadlySignal(*number)) {
        return std::nullopt;
      }
      return number;
    }
    default:
      return std::nullopt;  // none and text carry no number
  }
}

class ItemParser {
 public:
  explicit ItemParser(std::string_view item) : item_(item) {}

  Fault Parse() const {
    // The first colon ends the program and the first '=' after it ends the action, so later ones
    // stay in the value: "grab:stdout=a:b=c" gives program grab, action stdout and text "a:b=c".
    std::size_t colon = item_.find(':');
    if (colon == std::string_view::npos) {
      Fail("expected program:action");
    }
    Fault fault;
    fault.program = std::string(item_.substr(0, colon));
    if (!IsProgram(fault.program)) {
      Fail("unknown program '" + fault.program + "'");
    }
    std::string_view rest = item_.substr(colon + 1);
    std::size_t equals = rest.find('=');
    // Without an '=' equals is npos, and substr then takes the whole rest as the name.
    std::string name(rest.substr(0, equals));
    const ActionRule &rule = RuleFor(name, fault.program);
    fault.action = rule.action;
    bool has_value = equals != std::string_view::npos;
    if (has_value && rule.value == ValueKind::none) {
      Fail(name + " takes no value");
    }
    // Only a missing '=' counts as no value: "stdout=" passes with an empty text, and a bare
    // "early-exit" leaves the number at its default of 0.
    if (!has_value && NeedsValue(rule.value)) {
      Fail(name + " needs a value");
    }
    if (has_value) {
      ReadValue(rule, rest.substr(equals + 1), fault);
    }
    return fault;
  }

 private:
  static bool IsProgram(const std::string &name) {
    for (const char *program : kPrograms) {
      if (name == program) {
        return true;
      }
    }
    return false;
  }

  static bool NeedsValue(ValueKind kind) {
    return kind != ValueKind::none && kind != ValueKind::optional_status;
  }

  const ActionRule &RuleFor(const std::string &name, const std::string &program) const {
    for (const ActionRule &rule : kActions) {
      if (name != rule.name) {
        continue;
      }
      if (rule.only_for && program != rule.only_for) {
        Fail(name + " is for " + rule.only_for + " only");
      }
      return rule;
    }
    Fail("unknown action '" + name + "'");
  }

  void ReadValue(const ActionRule &rule, std::string_view value, Fault &fault) const {
    if (rule.value == ValueKind::text) {
      fault.text = std::string(value);
      return;
    }
    std::optional<long long> number = ParseNumber(rule.value, value);
    if (!number) {
      Fail("bad value '" + std::string(value) + "' for " + rule.name);
    }
    fault.number = *number;
  }

  [[noreturn]] void Fail(const std::string &why) const {
    throw ToolError("malformed " + std::string(kFaultVariable) + " item '" + std::string(item_) +
                    "': " + why);
  }

  // A view into the caller's text, which must outlive the parser.
  std::string_view item_;
};

}  // namespace

std::vector<Fault> ParseFaults(std::string_view rule) {
  std::vector<Fault> faults;
  while (!rule.empty()) {
    std::size_t end = rule.find(';');
    std::string_view item = rule.substr(0, end);
    // The last item has no ';' after it and consumes all that is left; npos + 1 would wrap to 0,
    // remove nothing and loop forever. Empty pieces are skipped, so "a;;b;" holds two items.
    rule.remove_prefix(end == std::string_view::npos ? rule.size() : end + 1);
    if (!item.empty()) {
      faults.push_back(ItemParser(item).Parse());
    }
  }
  return faults;
}

}  // namespace simboard
