// What a launcher can hand down through exec that would keep the program
// from seeing its children end or its signals arrive: SIGCHLD ignored (the
// kernel then reaps every child itself) or set not to report stopped and
// ended children, and a blocked signal mask.
#pragma once

// SIGCHLD back to its default and every signal unblocked. Call first thing.
void ResetInheritedSignalState();
