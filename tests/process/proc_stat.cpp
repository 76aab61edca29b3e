/*
 * Reads /proc as plain text and turns it into values. ReadProcStat gets its text through ProcPath,
 * ProcFileText and ReadProcFile; a process that has ended gives empty text, in which no ')' is
 * found, so the result is empty too. Nothing is kept between calls, so two reads of one pid may
 * describe different processes.
 */
#include "process/proc_stat.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

std::string LinkTarget(const std::string &path) {
  char target[4096];
  const ssize_t size = readlink(path.c_str(), target, sizeof target);
  // readlink adds no terminating NUL, so the string is built from the returned size.
  return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string();
}

std::string ProcPath(pid_t pid, const char *name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

std::string ProcFileText(const std::string &path) {
  std::string text;
  ReadProcFile(path, text);
  return text;
}

// Appends to `text` without clearing it. Only a failed open gives a non-zero result; a read that
// fails later keeps what came before it and still returns 0.
int ReadProcFile(const std::string &path, std::string &text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(count));
  }
  close(fd);
  return 0;
}

// "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt
// cmajflt utime stime cutime cstime priority nice threads itrealvalue
// starttime ...": the name may hold blanks and parentheses, so the fields are
// read after its last ')'.
std::optional<ProcStat> ReadProcStat(pid_t pid) {
  const std::string stat = ProcFileText(ProcPath(pid, "stat"));
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(stat.substr(name_end + 1));
  char state = '?';
  long parent = 0;
  long group = 0;
  long session = 0;
  if (!(fields >> state >> parent >> group >> session)) {
    return std::nullopt;
  }
  std::string skipped;
  // After the ')' come state (3), parent (4), group (5) and session (6); skipping 7 to 21 leaves
  // field 22, the start time, next.
  for (int field = 7; field < 22 && fields >> skipped; ++field) {
  }
  unsigned long long start_ticks = 0;
  if (!(fields >> start_ticks)) {
    return std::nullopt;
  }
  ProcStat result;
  result.pid = pid;
  result.parent = static_cast<pid_t>(parent);
  result.session = static_cast<pid_t>(session);
  result.zombie = state == 'Z' || state == 'X';
  result.start_ticks = start_ticks;
  return result;
}

std::vector<pid_t> AllProcesses() {
  std::vector<pid_t> pids;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) {
    return pids;
  }
  while (const dirent *entry = readdir(proc)) {
    char *end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // "42" is read to its NUL and kept; "self" stops at its first letter and is passed over.
    if (*end == '\0' && pid > 0) {
      pids.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(proc);
  return pids;
}
