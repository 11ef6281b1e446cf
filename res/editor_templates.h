// Dialog templates 129 (the editor of a program event) and 135 (the editor of a power event).
// Both hold the same 34 controls in the same order, which is also the tab order; template 135
// keeps the controls that a power event does not use hidden and of zero size.
#pragma once

#include "res/resource_ids.h"  // kProgramEventTemplate, kPowerEventTemplate and the controls' ids

// Registers both templates. Safe to call more than once.
void RegisterEditorTemplates();
