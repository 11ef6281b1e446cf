// What screen readers see of the layer's windows (Qt's accessibility, AT-SPI on Linux) where
// Qt's own view of the widgets falls short:
//
// - a top-level window is a frame when it is the application's main window, else a dialog
//   (Qt sees plain widgets there and calls them "filler");
// - an up-down control is a spin button with a value (its position), a minimum and a maximum,
//   named as its buddy field is, and its value can be set.
#pragma once

// Installs the interfaces; once per process, before the first window is read.
void InstallAccessibleInterfaces();
