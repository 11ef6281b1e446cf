// Controls of dialogs and their wrappers: buttons, static texts, edits, drop-down lists, list
// boxes and up-down (spin) controls, with the platform's style bits and control messages.
// Each kind has a header of its own; this one brings them all.
//
// A dialog makes each control of its template; a wrapper object (CButton, CListBox ...) is
// bound to one by DDX_Control and then speaks for it. The wrappers' operations send the
// control messages, which work the same through SendMessageA on any handle of the control.
#pragma once

#include "platform/button.h"
#include "platform/combo_box.h"
#include "platform/edit.h"
#include "platform/list_box.h"
#include "platform/static_control.h"
#include "platform/up_down.h"
#include "platform/window.h"
