// Dialog templates 129 (the editor of a program event) and 135 (the editor of a power event).
// Both hold the same 34 controls in the same order, which is also the tab order; template 135
// keeps the controls that a power event does not use hidden and of zero size.
#pragma once

constexpr unsigned int kProgramEventTemplate = 129;
constexpr unsigned int kPowerEventTemplate = 135;

// Registers both templates. Safe to call more than once.
void RegisterEditorTemplates();
