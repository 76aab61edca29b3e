#include "pair/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <sstream>
#include <string>

#include "process/proc_stat.h"

namespace {

// "MAJ:MIN:INODE" as /proc/locks writes it (the device numbers in hex).
std::string FileKey(const struct stat &status) {
  std::ostringstream key;
  key << std::hex << major(status.st_dev) << ":" << minor(status.st_dev) << ":" << std::dec
      << status.st_ino;
  return key.str();
}

// "ID: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END"; a waiter's line
// has "->" after its id and holds nothing.
pid_t HolderIn(const std::string &line, const std::string &key) {
  std::istringstream fields(line);
  std::string id;
  std::string kind;
  std::string advisory;
  std::string access;
  long pid = 0;
  std::string file;
  if (!(fields >> id >> kind) || kind != "FLOCK" ||
      !(fields >> advisory >> access >> pid >> file)) {
    return 0;
  }
  // The device numbers may be written with leading zeros.
  std::istringstream parts(file);
  unsigned long major_number = 0;
  unsigned long minor_number = 0;
  unsigned long inode = 0;
  char colon = 0;
  char second_colon = 0;
  if (!(parts >> std::hex >> major_number >> colon >> minor_number >> second_colon >> std::dec >>
        inode)) {
    return 0;
  }
  std::ostringstream normal;
  normal << std::hex << major_number << ":" << minor_number << ":" << std::dec << inode;
  return normal.str() == key && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

pid_t FlockHolder(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    return 0;
  }
  const std::string key = FileKey(status);
  std::istringstream lines(ProcFileText("/proc/locks"));
  std::string line;
  while (std::getline(lines, line)) {
    if (const pid_t holder = HolderIn(line, key)) {
      return holder;
    }
  }
  return 0;
}
