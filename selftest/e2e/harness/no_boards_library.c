/* A board library whose host has no board: only the end record; or, with
   STANDIN_BOARD_LIST=null in the environment, no list at all, as a maker's
   library that fails might hand back. */
#include <stdlib.h>
#include <string.h>
#include <tarq/vorn_boards.h>

vorn_board_info *vorn_detect_boards(uint32_t type_mask, int32_t *count, int32_t flags) {
  static vorn_board_info end_record = {0, 0, -1, 0, 0};
  const char *list = getenv("STANDIN_BOARD_LIST");
  (void)type_mask;
  (void)flags;
  if (count != 0) {
    *count = 0;
  }
  return list != 0 && strcmp(list, "null") == 0 ? 0 : &end_record;
}
