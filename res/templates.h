// The program's own resources: dialog templates, icon 128 and strings 101 and 102. Each
// Register function may be called more than once.
#pragma once

#include "res/resource_ids.h"

#include <cstddef>

// The main window's event list: its left edge and its tab stops, in dialog units. Each column
// heading stands at the list's left edge plus its column's stop.
constexpr int kEventListLeft = 10;
constexpr int kEventListTabStops[] = {112, 180};

// The list's columns, one row each: the control of its heading, the heading's text and its
// width in dialog units. The template places the headings and the main window names them from
// these rows, so a column is one row here and one stop above.
struct EventListColumn {
  int headingId;
  int headingText;
  int headingWidth;
};
inline constexpr EventListColumn kEventListColumns[] = {
    {kDescriptionHeadingId, kDescriptionLabelText, 110},
    {kFrequencyHeadingId, kFrequencyLabelText, 70},
    {kTimeHeadingId, kWhenLabelText, 70},
};
constexpr std::size_t kEventListColumnCount = sizeof kEventListColumns / sizeof kEventListColumns[0];
static_assert(kEventListColumnCount == sizeof kEventListTabStops / sizeof kEventListTabStops[0] + 1,
              "each column after the first starts at its tab stop, and each has its row in kEventListColumns");

// Where column i starts, in dialog units from the window's left edge: the list's left edge,
// plus the column's tab stop after the first.
constexpr int EventListColumnLeft(std::size_t column) {
  return kEventListLeft + (column == 0 ? 0 : kEventListTabStops[column - 1]);
}

void RegisterMainWindowTemplate();  // 102
void RegisterAboutTemplate();       // 100
// Everything at once: what the program registers at start.
void RegisterProgramResources();
