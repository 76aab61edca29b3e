/* A board library whose host has no board: only the end record. */
#include <tarq/vorn_boards.h>

vorn_board_info *vorn_detect_boards(uint32_t type_mask, int32_t *count,
                                    int32_t flags) {
  static vorn_board_info end_record = {0, 0, -1, 0, 0};
  (void)type_mask;
  (void)flags;
  if (count != 0) {
    *count = 0;
  }
  return &end_record;
}
