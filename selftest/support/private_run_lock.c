/* private_run_lock: runs a program with a /run/lock of its own.
 *
 *     private_run_lock [--share DIR | --hide] -- PROGRAM [ARGS...]
 *
 * The self-tests, the memory check, the whole-program benchmark and the
 * stress script run many copies of the program at once, each against a
 * private simulated host, and all of those hosts have the same unit numbers.
 * The program locks its board pair in /run/lock, so without this the copies
 * would see each other's locks.
 *
 * It enters a new mount namespace (as a user other than root, inside a new
 * user namespace that maps the caller's uid and gid to themselves, so nothing
 * runs as root), makes every mount private, and then mounts
 *   - by default, a fresh tmpfs on /run/lock;
 *   - with --share DIR, DIR on /run/lock, so runs given one DIR share locks;
 *   - with --hide, a tmpfs on /run, so /run/lock is missing.
 * Without --hide, a host without /run/lock gets a tmpfs on /run holding an
 * empty /run/lock. Then PROGRAM is executed in place of the launcher: the
 * pid, the argv and the exit status are PROGRAM's own, and the namespace ends
 * with it. On a failure it prints "private_run_lock: <what>: <strerror>" on
 * stderr and exits with 125.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kFailureStatus = 125 };

static const char kLockDir[] = "/run/lock";
static const char kRunDir[] = "/run";
static const char kUsage[] = "usage: private_run_lock [--share DIR | --hide] -- PROGRAM [ARGS...]";

enum lock_mode { FRESH_LOCK_DIR, SHARED_LOCK_DIR, HIDDEN_LOCK_DIR };

struct request {
  enum lock_mode mode;
  const char *shared_dir;
  char **program;
};

/* what is a printf format; errno says why. */
__attribute__((noreturn, format(printf, 1, 2))) static void fail(const char *what, ...) {
  int why = errno;
  char text[PATH_MAX + 128];
  va_list arguments;
  va_start(arguments, what);
  vsnprintf(text, sizeof text, what, arguments);
  va_end(arguments);
  fprintf(stderr, "private_run_lock: %s: %s\n", text, strerror(why));
  exit(kFailureStatus);
}

__attribute__((noreturn)) static void fail_usage(void) {
  errno = EINVAL;
  fail("%s", kUsage);
}

static struct request parse_request(int argc, char **argv) {
  struct request request = {FRESH_LOCK_DIR, NULL, NULL};
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (request.mode != FRESH_LOCK_DIR) {
      fail_usage();
    }
    if (strcmp(argv[i], "--hide") == 0) {
      request.mode = HIDDEN_LOCK_DIR;
    } else if (strcmp(argv[i], "--share") == 0 && i + 1 < argc) {
      request.mode = SHARED_LOCK_DIR;
      request.shared_dir = argv[++i];
    } else {
      fail_usage();
    }
  }
  if (i + 1 >= argc) {
    fail_usage();
  }
  request.program = argv + i + 1;
  return request;
}

static void write_proc_file(const char *path, const char *text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    fail("open %s", path);
  }
  size_t size = strlen(text);
  ssize_t written = write(fd, text, size);
  int saved = errno;
  close(fd);
  errno = saved;
  if (written != (ssize_t)size) {
    fail("write %s", path);
  }
}

/* The caller's ids stay what they are inside: after the exec PROGRAM holds
 * no capability, not even in the new user namespace. */
static void map_ids_to_themselves(uid_t uid, gid_t gid) {
  char map[64];
  write_proc_file("/proc/self/setgroups", "deny");
  snprintf(map, sizeof map, "%lu %lu 1\n", (unsigned long)uid, (unsigned long)uid);
  write_proc_file("/proc/self/uid_map", map);
  snprintf(map, sizeof map, "%lu %lu 1\n", (unsigned long)gid, (unsigned long)gid);
  write_proc_file("/proc/self/gid_map", map);
}

static void enter_private_mount_namespace(void) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) {
      fail("unshare(CLONE_NEWNS)");
    }
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      fail("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    }
    map_ids_to_themselves(uid, gid);
  }
  /* Nothing mounted here may reach the host's namespace. */
  if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0) {
    fail("make / private");
  }
}

static void mount_tmpfs(const char *on, const char *options) {
  if (mount("tmpfs", on, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options) != 0) {
    fail("mount a tmpfs on %s", on);
  }
}

static void bind_mount(const char *dir, const char *on) {
  if (mount(dir, on, NULL, MS_BIND, NULL) != 0) {
    fail("bind-mount %s on %s", dir, on);
  }
}

static int exists(const char *path) {
  struct stat status;
  return stat(path, &status) == 0;
}

/* Like Debian's own /run/lock: every user may make lock files in it. */
static void give_fresh_lock_dir(void) {
  if (exists(kLockDir)) {
    mount_tmpfs(kLockDir, "mode=1777");
    return;
  }
  mount_tmpfs(kRunDir, "mode=0755");
  if (mkdir(kLockDir, 01777) != 0 || chmod(kLockDir, 01777) != 0) {
    fail("make /run/lock");
  }
}

static void set_up_lock_dir(const struct request *request) {
  switch (request->mode) {
    case FRESH_LOCK_DIR:
      give_fresh_lock_dir();
      return;
    case SHARED_LOCK_DIR:
      if (!exists(kLockDir)) {
        give_fresh_lock_dir();
      }
      bind_mount(request->shared_dir, kLockDir);
      return;
    case HIDDEN_LOCK_DIR:
      mount_tmpfs(kRunDir, "mode=0755");
      return;
  }
}

int main(int argc, char **argv) {
  struct request request = parse_request(argc, argv);
  enter_private_mount_namespace();
  set_up_lock_dir(&request);
  execvp(request.program[0], request.program);
  fail("execvp %s", request.program[0]);
}
