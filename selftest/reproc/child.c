/* The child program of the process library's conformance suite. Its
   arguments are a list of steps run in order, for example
   `child out ready sleep 500 exit 3`; without an exit step it ends with 0.
   Output goes out with write(2), so nothing waits in a stdio buffer. */
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static void write_all(int fd, const char *text, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, text, size);
    if (written <= 0) {
      return;
    }
    text += written;
    size -= (size_t)written;
  }
}

static void write_text(int fd, const char *text) { write_all(fd, text, strlen(text)); }

static void sleep_ms(long milliseconds) {
  struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

/* Bytes of a repeating alphabet, so the receiver can check every byte; the
   block holds whole alphabets so the pattern runs on across blocks. */
static void flood(int fd, long size) {
  char block[26 * 150];
  for (size_t i = 0; i < sizeof block; ++i) {
    block[i] = (char)('a' + i % 26);
  }
  for (long sent = 0; sent < size;) {
    const long part = size - sent < (long)sizeof block ? size - sent : (long)sizeof block;
    write_all(fd, block, (size_t)part);
    sent += part;
  }
}

static void copy_input_to_output(void) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
    write_all(STDOUT_FILENO, buffer, (size_t)got);
  }
}

static void print_number(long number) {
  char text[32];
  snprintf(text, sizeof text, "%ld\n", number);
  write_text(STDOUT_FILENO, text);
}

/* "0 1 2\n" when only the standard streams are open. */
static void print_open_descriptors(void) {
  DIR *directory = opendir("/proc/self/fd");
  if (directory == NULL) {
    return;
  }
  char list[1024] = "";
  struct dirent *entry;
  while ((entry = readdir(directory)) != NULL) {
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(directory)) {
      continue;
    }
    strncat(list, entry->d_name, sizeof list - strlen(list) - 2);
    strncat(list, " ", sizeof list - strlen(list) - 1);
  }
  closedir(directory);
  list[strlen(list) > 0 ? strlen(list) - 1 : 0] = '\0';
  write_text(STDOUT_FILENO, list);
  write_text(STDOUT_FILENO, "\n");
}

/* "blocked:<signals> handled:<signals>\n" with every list empty when the
   mask is empty and every disposition is the default. */
static void print_signal_state(void) {
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, NULL, &blocked);
  char text[2048] = "blocked:";
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (sigismember(&blocked, sig) == 1) {
      snprintf(text + strlen(text), sizeof text - strlen(text), " %d", sig);
    }
  }
  strncat(text, " handled:", sizeof text - strlen(text) - 1);
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    struct sigaction action;
    if (sigaction(sig, NULL, &action) == 0 && action.sa_handler != SIG_DFL) {
      snprintf(text + strlen(text), sizeof text - strlen(text), " %d", sig);
    }
  }
  strncat(text, "\n", sizeof text - strlen(text) - 1);
  write_text(STDOUT_FILENO, text);
}

/* Writes "dev:ino" (or "closed") of descriptors 0, 1 and 2 to a file, which
   works wherever the standard streams point. */
static void identify_streams(const char *path) {
  FILE *file = fopen(path, "w");
  if (file == NULL) {
    return;
  }
  for (int fd = 0; fd < 3; ++fd) {
    struct stat status;
    if (fstat(fd, &status) == 0) {
      fprintf(file, "%lu:%lu\n", (unsigned long)status.st_dev, (unsigned long)status.st_ino);
    } else {
      fprintf(file, "closed\n");
    }
  }
  fclose(file);
}

/* A grandchild that keeps our streams open and outlives us; its pid is
   printed so that the test can end it. */
static void leave_orphan(long lifetime_ms) {
  const pid_t pid = fork();
  if (pid == 0) {
    sleep_ms(lifetime_ms);
    _exit(0);
  }
  print_number(pid);
}

static void print_environment_variable(const char *name) {
  const char *value = getenv(name);
  write_text(STDOUT_FILENO, value == NULL ? "(unset)" : value);
  write_text(STDOUT_FILENO, "\n");
}

static void print_working_directory(void) {
  char path[4096];
  if (getcwd(path, sizeof path) != NULL) {
    write_text(STDOUT_FILENO, path);
    write_text(STDOUT_FILENO, "\n");
  }
}

static void close_outputs(void) {
  close(STDOUT_FILENO);
  close(STDERR_FILENO);
}

/* Steps that take one argument; returns 0 for an unknown step. */
static int run_step_with_argument(const char *step, const char *argument) {
  if (strcmp(step, "out") == 0) {
    write_text(STDOUT_FILENO, argument);
  } else if (strcmp(step, "err") == 0) {
    write_text(STDERR_FILENO, argument);
  } else if (strcmp(step, "exit") == 0) {
    exit(atoi(argument));
  } else if (strcmp(step, "raise") == 0) {
    raise(atoi(argument));
  } else if (strcmp(step, "sleep") == 0) {
    sleep_ms(atol(argument));
  } else if (strcmp(step, "flood-out") == 0) {
    flood(STDOUT_FILENO, atol(argument));
  } else if (strcmp(step, "flood-err") == 0) {
    flood(STDERR_FILENO, atol(argument));
  } else if (strcmp(step, "identify") == 0) {
    identify_streams(argument);
  } else if (strcmp(step, "orphan") == 0) {
    leave_orphan(atol(argument));
  } else if (strcmp(step, "env") == 0) {
    print_environment_variable(argument);
  } else {
    return 0;
  }
  return 1;
}

static int run_step(const char *step) {
  if (strcmp(step, "ignore-term") == 0) {
    signal(SIGTERM, SIG_IGN);
  } else if (strcmp(step, "close-outputs") == 0) {
    close_outputs();
  } else if (strcmp(step, "close-in") == 0) {
    close(STDIN_FILENO);
  } else if (strcmp(step, "cat") == 0) {
    copy_input_to_output();
  } else if (strcmp(step, "pid") == 0) {
    print_number(getpid());
  } else if (strcmp(step, "fds") == 0) {
    print_open_descriptors();
  } else if (strcmp(step, "signals") == 0) {
    print_signal_state();
  } else if (strcmp(step, "cwd") == 0) {
    print_working_directory();
  } else {
    return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (run_step(argv[i])) {
      continue;
    }
    if (i + 1 < argc && run_step_with_argument(argv[i], argv[i + 1])) {
      ++i;
      continue;
    }
    fprintf(stderr, "child: unknown step '%s'\n", argv[i]);
    return 100;
  }
  return 0;
}
