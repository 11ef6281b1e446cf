// The main window's command row: where its buttons go as the window narrows.
#include "app/command_row.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds tables of button sizes to PlaceCommandRow and compares every resulting rectangle and the
// total height. Places flattens the result into nested int vectors, which the test framework can
// compare and print as they are.
std::vector<std::vector<int>> Places(const CommandRowPlaces& row) {
  std::vector<std::vector<int>> places;
  for (const ButtonPlace& b : row.buttons) places.push_back({b.x, b.y, b.w, b.h});
  return places;
}

// In the third case the 190 wide button ends at 30 + 190 = 220, past the window's 200, yet stays
// in its row, while the 10 wide one after it wraps.
TEST(CommandRow, WrapsWhenTheRowPassesTheLimit) {
  // The sizes leave x and y at 0. All buttons are 20 high, so four rows give a height of 80.
  struct Case {
    const char* name;
    int clientWidth;
    std::vector<ButtonPlace> sizes;
    std::vector<std::vector<int>> places;
    int height;
  } cases[] = {
      {"all fit",
       600,
       std::vector<ButtonPlace>(6, {0, 0, 80, 20}),
       {{0, 0, 80, 20}, {80, 0, 80, 20}, {160, 0, 80, 20}, {240, 0, 80, 20}, {320, 0, 80, 20}, {400, 0, 80, 20}},
       20},
      {"six long texts, narrow window",
       200,
       std::vector<ButtonPlace>(6, {0, 0, 80, 20}),
       {{0, 0, 80, 20}, {80, 0, 80, 20}, {0, 20, 80, 20}, {80, 20, 80, 20}, {0, 40, 80, 20}, {80, 40, 80, 20}},
       60},
      {"the limit grows and is not reset",
       200,
       {{0, 0, 100, 20}, {0, 0, 100, 20}, {0, 0, 30, 20}, {0, 0, 190, 20}, {0, 0, 10, 20}, {0, 0, 10, 20}},
       {{0, 0, 100, 20}, {100, 0, 100, 20}, {0, 20, 30, 20}, {30, 20, 190, 20}, {0, 40, 10, 20}, {10, 40, 10, 20}},
       60},
      {"first button wider than the window",
       50,
       {{0, 0, 120, 20}, {0, 0, 40, 20}, {0, 0, 40, 20}, {0, 0, 40, 20}, {0, 0, 40, 20}, {0, 0, 40, 20}},
       {{0, 0, 120, 20}, {0, 20, 40, 20}, {40, 20, 40, 20}, {0, 40, 40, 20}, {40, 40, 40, 20}, {0, 60, 40, 20}},
       80},
  };
  for (const Case& c : cases) {
    CommandRowPlaces row = PlaceCommandRow(c.clientWidth, c.sizes);
    EXPECT_EQ(Places(row), c.places) << c.name;
    EXPECT_EQ(row.height, c.height) << c.name;
  }
}

}  // namespace
