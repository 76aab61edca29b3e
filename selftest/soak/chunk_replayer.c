/* Writes a script of output chunks, each to standard output or standard
 * error, then exits with the given status: chunk_replayer SCRIPT STATUS.
 * After each chunk it waits until the reader has emptied that pipe, so the
 * reader sees the chunks in the order they were written. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum { kBadScript = 125 };

static int write_all(int descriptor, const char *bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0) {
      return -1;
    }
    bytes += written;
    size -= (size_t)written;
  }
  return 0;
}

/* FIONREAD on either end of a pipe tells how much is still unread. */
static void wait_until_read(int descriptor) {
  const struct timespec pause = {0, 20 * 1000};
  int unread = 0;
  while (ioctl(descriptor, FIONREAD, &unread) == 0 && unread > 0) {
    nanosleep(&pause, NULL);
  }
}

static int replay_chunk(FILE *script, int descriptor) {
  uint64_t size = 0;
  if (fread(&size, sizeof size, 1, script) != 1) {
    return -1;
  }
  char *bytes = malloc(size > 0 ? (size_t)size : 1);
  if (bytes == NULL) {
    return -1;
  }
  const int result = fread(bytes, 1, (size_t)size, script) == size &&
                             write_all(descriptor, bytes, (size_t)size) == 0
                         ? 0
                         : -1;
  free(bytes);
  wait_until_read(descriptor);
  return result;
}

static int replay(FILE *script) {
  for (int descriptor = fgetc(script); descriptor != EOF; descriptor = fgetc(script)) {
    if ((descriptor != 1 && descriptor != 2) || replay_chunk(script, descriptor) != 0) {
      return -1;
    }
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    return kBadScript;
  }
  FILE *script = fopen(argv[1], "rb");
  if (script == NULL) {
    return kBadScript;
  }
  const int result = replay(script);
  fclose(script);
  return result == 0 ? atoi(argv[2]) : kBadScript;
}
