// The holder of a pair's lock is named from the kernel's table of locks,
// whatever the lock file says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base_test_support.h"
#include "pair/lock_holder.h"

namespace {

TEST(LockHolder, IsTheProcessTheKernelNamesNotTheFilesText) {
  ScratchDirectory scratch;
  const std::string path = scratch.path() + "/pair.lock";
  WriteFile(path, "1\n");  // a text claiming init holds it
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(0, FlockHolder(fd)) << "nobody holds it yet";

  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t holder = fork();
  if (holder == 0) {
    const int own = open(path.c_str(), O_RDONLY);
    const char byte = flock(own, LOCK_EX) == 0 ? 'y' : 'n';
    const ssize_t ignored = write(ready[1], &byte, 1);
    static_cast<void>(ignored);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  ASSERT_EQ('y', byte);
  EXPECT_EQ(holder, FlockHolder(fd));
  EXPECT_NE(0, flock(fd, LOCK_EX | LOCK_NB)) << "the child holds it";

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(0, FlockHolder(fd)) << "the kernel dropped it with its holder";
  close(fd);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
