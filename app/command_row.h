// The main window's row of command buttons: placed left to right, wrapping onto new rows as
// the window narrows.
#pragma once

#include <vector>

// The place of one command button in the window's client area.
struct ButtonPlace {
  int x;
  int y;
  int w;
  int h;
};

struct CommandRowPlaces {
  std::vector<ButtonPlace> buttons;  // in the order given
  int height;                        // the bottom of the row band: y of the last row + last height
};

// Lays out buttons of the given sizes (x, y ignored) from left to right, wrapping onto a new
// row when the running width passes the limit, which starts at the client width and grows by
// the height of every button that wraps.
CommandRowPlaces PlaceCommandRow(int clientWidth, const std::vector<ButtonPlace>& sizes);
