#include "app/command_row.h"

CommandRowPlaces PlaceCommandRow(int clientWidth, const std::vector<ButtonPlace>& sizes) {
  CommandRowPlaces row{{}, 0};
  int limit = clientWidth;
  int x = 0, y = 0, extent = 0;
  for (const ButtonPlace& size : sizes) {
    extent += size.w;
    if (extent > limit) {
      limit += size.h;
      // A button that does not fit even alone at the start of the first row stays there.
      if (x != 0 || y != 0) {
        y += size.h;
        x = 0;
      }
      extent = size.w;
    }
    row.buttons.push_back({x, y, size.w, size.h});
    x += size.w;
  }
  row.height = sizes.empty() ? 0 : y + sizes.back().h;
  return row;
}
