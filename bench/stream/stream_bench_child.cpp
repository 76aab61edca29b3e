// A stand-in for the image player: it tells its parent it is ready (SIGUSR1)
// once its SIGTERM disposition is in place, then waits to be stopped.
//   stream_bench_child          default SIGTERM disposition: ends at once
//   stream_bench_child ignore   ignores SIGTERM: only SIGKILL ends it
#include <signal.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "ignore") == 0) {
    signal(SIGTERM, SIG_IGN);
  }
  kill(getppid(), SIGUSR1);
  for (;;) {
    pause();
  }
}
