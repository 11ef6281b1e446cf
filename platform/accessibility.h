// What screen readers see of the layer's windows (Qt's accessibility, AT-SPI on Linux) where
// Qt's own view of the widgets falls short:
//
// - a top-level window is a frame when it is the application's main window, else a dialog
//   (Qt sees plain widgets there and calls them "filler");
// - a group box holds the controls that lie inside its rectangle: they are its children and it
//   is their parent, though all controls are the window's child widgets (the group stands
//   among the window's children where the first of its controls stands);
// - an up-down control is a spin button with a value (its position), a minimum and a maximum,
//   named as its buddy field is, and its value can be set;
// - a list box with tab stops is a table: a row for each line, a cell for each tab-separated
//   column of it (its text without the spaces around it), and the labels right above the list
//   as the headers of the columns they stand over. Its cells are its children column by
//   column, so that the list's own focus and selection events, which name a line by its row,
//   reach the line's first cell.
#pragma once

// Installs the interfaces; once per process, before the first window is read.
void InstallAccessibleInterfaces();
