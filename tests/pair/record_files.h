// Where runs keep their records beside a pair's lock, and what a record's
// file says of who could have written it. The lock file holds the record of
// a run of its owner; a run of another user keeps its own in a file of its
// own beside it, its uid in the name. A record is trusted only when no one
// but its file's owner could have written it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct FoundRecord {
  std::string path;
  uid_t owner = 0;
  std::string distrust;  // why it is not trusted; "" when it is
  std::string text;
};

// The pair's records: the text of the lock file open at lock_fd, then each
// user's record file of the pair.
std::vector<FoundRecord> ReadPairRecords(const std::string &lock_path, int lock_fd);

// The trusted records of every pair in the directory.
std::vector<FoundRecord> ReadTrustedRecordsIn(const std::string &lock_directory);

// The record file of uid's runs on the pair whose lock is lock_path.
std::string UserRecordPath(const std::string &lock_path, uid_t uid);

// Whether the file open at fd is one this user may write a record into: a
// regular file of this user's with no other name (a hard link planted in
// the shared directory must not lead the write to another file).
bool IsOwnRecordFile(int fd);

// The record text of the file open at fd.
std::string RecordTextAt(int fd);

// This user's record file, made 0644 if need be; -1 when the path holds
// something that is not a file of this user's.
int OpenOwnRecordFile(const std::string &path);

// Makes the file at fd hold exactly text, readable by all and writable by
// its owner alone. The new text is written before the old one is cut, so a
// kill halfway leaves a whole record followed by a rest that is not read.
void WriteRecordText(int fd, const std::string &text);
