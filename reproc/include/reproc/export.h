/* Symbol visibility for the process library. Static builds need nothing. */
#ifndef REPROC_EXPORT_H
#define REPROC_EXPORT_H

#ifndef REPROC_EXPORT
#define REPROC_EXPORT
#endif

#endif
