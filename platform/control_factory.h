// The kinds of controls a dialog template names, one row each: the window class, the style
// bits that pick the kind within the class, the control widget and the wrapper window made
// for it. Both the control and its window come from the same row.
#pragma once

#include "platform/window.h"

#include <memory>
#include <string>

// Marks a control whose template names it for screen readers: its label does not rename it.
inline constexpr const char* kOwnAccessibleName = "schedulerOwnAccessibleName";

class QWidget;
struct DialogItemTemplate;
struct DialogBaseUnits;

struct ControlKind {
  const char* windowClass;          // compared without regard to case; nullptr: any class
  bool (*takesStyle)(DWORD style);  // nullptr: any style of the class
  QWidget* (*makeControl)(int id, DWORD style, QWidget* parent);
  std::unique_ptr<CWnd> (*makeWindow)();
};

// The row for a template item's window class and style: the first that takes both. An
// unknown class gets a static text in a plain window.
const ControlKind& ControlKindOf(const std::string& windowClass, DWORD style);

// Makes the control of one template item inside parent; previous is the control made just
// before it (the buddy of an up-down control).
QWidget* CreateDialogControl(const DialogItemTemplate& item, QWidget* parent, const DialogBaseUnits& units,
                             QWidget* previous);

// The window a dialog makes for a control of the item: of the control's wrapper class, so that
// a handler may treat GetDlgItem's answer as the wrapper it is, as window code is used to.
std::unique_ptr<CWnd> CreateControlWindow(const DialogItemTemplate& item);

// The control widgets, made by the files of their kinds.
QWidget* MakePushButton(int id, DWORD style, QWidget* parent);
QWidget* MakeCheckBox(int id, DWORD style, QWidget* parent);
QWidget* MakeAutoCheckBox(int id, DWORD style, QWidget* parent);
QWidget* MakeRadioButton(int id, DWORD style, QWidget* parent);
QWidget* MakeAutoRadioButton(int id, DWORD style, QWidget* parent);
QWidget* MakeGroupBox(int id, DWORD style, QWidget* parent);
QWidget* MakeStaticText(int id, DWORD style, QWidget* parent);
QWidget* MakeStaticIcon(int id, DWORD style, QWidget* parent);
QWidget* MakeLineEdit(int id, DWORD style, QWidget* parent);
QWidget* MakeMultiLineEdit(int id, DWORD style, QWidget* parent);
QWidget* MakeComboBox(int id, DWORD style, QWidget* parent);
QWidget* MakeListBox(int id, DWORD style, QWidget* parent);
QWidget* MakeUpDown(int id, DWORD style, QWidget* parent);

// Installs the radio buttons' accessible interface (once; the first radio button does it too).
// The window layer's own interfaces are installed after it, so that they are asked first.
void InstallRadioButtonAccessible();
