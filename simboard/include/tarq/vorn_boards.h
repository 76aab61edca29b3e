/*
 * The board library's interface (libtarq.so.6): one call lists the boards
 * installed in the host. Our simulated library and the program both use this
 * declaration; on a lab host the maker's library provides the symbol.
 */
#ifndef TARQ_VORN_BOARDS_H
#define TARQ_VORN_BOARDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VORN_BOARD_TYPE_R7 = 163, /* frame grabber */
  VORN_BOARD_TYPE_TVG = 169 /* image simulator */
};

/* One list element: five 32-bit words. The list ends with id == -1. */
typedef struct vorn_board_info {
  uint32_t bus;    /* not read by the program */
  uint32_t slot;   /* not read by the program */
  int32_t id;      /* unit number the utility programs take after -u */
  uint32_t type;   /* VORN_BOARD_TYPE_* or another board */
  uint32_t serial; /* not read by the program */
} vorn_board_info;

/* Lists the boards whose type bits are in type_mask (all bits: every board).
   Stores the board count through count. The list belongs to the library and
   stays valid until the process ends. */
vorn_board_info *vorn_detect_boards(uint32_t type_mask, int32_t *count, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif
