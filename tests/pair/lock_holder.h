// Who holds an flock()ed file, as the kernel says (/proc/locks): a file's
// text is anybody's to rewrite, the kernel's table is not.
#pragma once

#include <sys/types.h>

// The pid holding an flock on the file open at fd, or 0 when the kernel
// names none that this process can see.
pid_t FlockHolder(int fd);
