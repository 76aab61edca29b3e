/*
 * Reads and writes the text files in which runs leave their records, and judges from a file's
 * status whether its text can be believed. Status and text are read through one descriptor, so
 * they belong to the same file even if its name is given to another meanwhile. For one pair,
 * distrusted records are returned with the reason; the search over a whole directory drops them.
 */
#include "pair/record_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "process/run_mark.h"

namespace {

constexpr size_t kMostRecordBytes = 64 * 1024;
const char kPrefix[] = "integ_test_zutvg_to_zur7-";
const char kLockSuffix[] = ".lock";
const char kRecordSuffix[] = ".record";

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string WithoutLockSuffix(const std::string &lock_path) {
  return EndsWith(lock_path, kLockSuffix)
             ? lock_path.substr(0, lock_path.size() - (sizeof kLockSuffix - 1))
             : lock_path;
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The uid a user record file's name gives ("...uid1000.record"), or -1.
long UidInName(const std::string &path) {
  const size_t at = path.rfind(".uid");
  if (at == std::string::npos || !EndsWith(path, kRecordSuffix)) {
    return -1;
  }
  // The 4 is the length of ".uid". In "p.uid1000.record", 16 characters long, at is 1, so 16 - 1 -
  // 4 - 7 leaves the four digits "1000".
  const std::string digits = path.substr(at + 4, path.size() - at - 4 - (sizeof kRecordSuffix - 1));
  char *end = nullptr;
  const long uid = std::strtol(digits.c_str(), &end, 10);
  return !digits.empty() && *end == '\0' ? uid : -1;
}

std::string Distrust(const struct stat &status, const std::string &path) {
  const std::string owner =
      "owner " + UserName(status.st_uid) + ", mode " + ModeText(status.st_mode);
  if (!S_ISREG(status.st_mode)) {
    return "it is not a regular file";
  }
  if ((status.st_mode & S_IWOTH) != 0) {
    return "it is writable by others (" + owner + ")";
  }
  if ((status.st_mode & S_IWGRP) != 0) {
    return "it is writable by its group (" + owner + ")";
  }
  // A lock file's name carries no uid and gives -1, which skips the comparison. A file named for
  // uid 1000 but owned by uid 1001 is distrusted.
  const long named_uid = UidInName(path);
  if (named_uid >= 0 && static_cast<uid_t>(named_uid) != status.st_uid) {
    return "its name gives uid " + std::to_string(named_uid) + " but it is owned by " +
           UserName(status.st_uid);
  }
  return "";
}

FoundRecord ReadRecordAt(const std::string &path, int fd) {
  FoundRecord record;
  record.path = path;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    record.distrust = "it could not be read";
    return record;
  }
  record.owner = status.st_uid;
  record.distrust = Distrust(status, path);
  // A distrusted regular file is read as well, so callers have to look at distrust before they use
  // the text.
  if (S_ISREG(status.st_mode)) {
    record.text = RecordTextAt(fd);
  }
  return record;
}

// Links are never followed and a FIFO never blocks the open.
bool ReadRecordFile(const std::string &path, FoundRecord &record) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  record = ReadRecordAt(path, fd);
  close(fd);
  return true;
}

std::vector<std::string> NamesIn(const std::string &directory) {
  std::vector<std::string> names;
  DIR *listing = opendir(directory.c_str());
  if (listing == nullptr) {
    return names;
  }
  while (const dirent *entry = readdir(listing)) {
    names.emplace_back(entry->d_name);
  }
  closedir(listing);
  return names;
}

std::string DirectoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string RecordTextAt(int fd) {
  std::string text(kMostRecordBytes, '\0');
  // Text past the limit is cut off, and a failed read gives an empty string, just as an emptied
  // record does.
  const ssize_t size = pread(fd, text.data(), text.size(), 0);
  text.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return text;
}

std::string UserRecordPath(const std::string &lock_path, uid_t uid) {
  return WithoutLockSuffix(lock_path) + ".uid" + std::to_string(uid) + kRecordSuffix;
}

std::vector<FoundRecord> ReadPairRecords(const std::string &lock_path, int lock_fd) {
  std::vector<FoundRecord> records{ReadRecordAt(lock_path, lock_fd)};
  const std::string directory = DirectoryOf(lock_path);
  // Ending the prefix in ".uid" keeps units with the same leading digits apart: "163.1.lock" gives
  // "163.1.uid", which does not match "163.10.uid1000.record".
  const std::string user_prefix =
      WithoutLockSuffix(lock_path).substr(directory.size() + 1) + ".uid";
  for (const std::string &name : NamesIn(directory)) {
    FoundRecord record;
    if (name.rfind(user_prefix, 0) == 0 && EndsWith(name, kRecordSuffix) &&
        ReadRecordFile(directory + "/" + name, record)) {
      records.push_back(record);
    }
  }
  return records;
}

std::vector<FoundRecord> ReadTrustedRecordsIn(const std::string &lock_directory) {
  std::vector<FoundRecord> records;
  for (const std::string &name : NamesIn(lock_directory)) {
    FoundRecord record;
    if (name.rfind(kPrefix, 0) == 0 &&
        (EndsWith(name, kLockSuffix) || EndsWith(name, kRecordSuffix)) &&
        ReadRecordFile(lock_directory + "/" + name, record) && record.distrust.empty()) {
      records.push_back(record);
    }
  }
  return records;
}

int OpenOwnRecordFile(const std::string &path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    return -1;
  }
  // Without O_EXCL the open may have found an existing file, so the descriptor is checked before a
  // caller writes through it.
  if (!IsOwnRecordFile(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool IsOwnRecordFile(int fd) {
  struct stat status {};
  // With a second hard link, writing here would also change a file known by another name, hence
  // the link count of exactly 1.
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
         status.st_nlink == 1;
}

void WriteRecordText(int fd, const std::string &text) {
  // Distrust refuses files that the group or others can write, so the mode is set again at each
  // write.
  fchmod(fd, 0644);
  const ssize_t written = pwrite(fd, text.data(), text.size(), 0);
  // The text is written first and the rest cut after: when 120 bytes replace 300, bytes 0 to 119
  // are overwritten and the old tail is dropped. An empty text writes 0 bytes, which equals its
  // size, so ftruncate still runs and empties the file.
  if (written == static_cast<ssize_t>(text.size())) {
    const int ignored = ftruncate(fd, static_cast<off_t>(text.size()));
    static_cast<void>(ignored);  // the record only helps a later run
  }
}
