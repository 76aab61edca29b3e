/*
 * Keeps the list of children between their start and their reaping, and calls the listener after
 * each addition or removal. A ChildMark takes its number when built, before the pid is known;
 * Started then adds the entry that NoteChildReaped later erases by pid.
 */
#include "process/started_children.h"

#include <algorithm>

namespace {

std::vector<StartedChild> &Children() {
  static std::vector<StartedChild> children;
  return children;
}

std::function<void()> &Listener() {
  static std::function<void()> listener;
  return listener;
}

int next_number = 1;

void Changed() {
  if (Listener()) {
    Listener()();
  }
}

}  // namespace

// Members are initialised in declaration order: entry_ needs number_, and environment_ points into
// entry_, so the mark must outlive any use of Environment().
ChildMark::ChildMark(bool player)
    : number_(next_number++),
      player_(player),
      entry_(ChildMarkEntry(number_)),
      environment_{entry_.c_str(), nullptr} {}

void ChildMark::Started(pid_t pid) const {
  StartedChild child;
  child.process = {pid, StartTicksOf(pid).value_or(0)};
  child.number = number_;
  child.player = player_;
  Children().push_back(child);
  Changed();
}

void NoteChildReaped(pid_t pid) {
  std::vector<StartedChild> &children = Children();
  const auto found =
      std::find_if(children.begin(), children.end(),
                   [pid](const StartedChild &child) { return child.process.pid == pid; });
  if (found != children.end()) {
    children.erase(found);
    Changed();
  }
}

const std::vector<StartedChild> &StartedChildren() { return Children(); }

void ListenToStartedChildren(std::function<void()> listener) { Listener() = std::move(listener); }
