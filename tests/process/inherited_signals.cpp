/*
 * Restores SIGCHLD's default action before emptying the blocked mask, so a pending SIGCHLD meets
 * that default once unblocked.
 */
#include "process/inherited_signals.h"

#include <signal.h>

void ResetInheritedSignalState() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGCHLD, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}
