// The ids of the program's resources and of the text library's texts that the code asks for:
// the dialog templates, the icon, the program's strings, the controls of each template, the
// system menu's About item and the texts by what they say. Only constants, no Qt: the store,
// the engine, the editor, the main window and the tests include it alike. The text library's
// own table (companions/text_library) lies below this layer and keeps its numbers.
#pragma once

// ---- Dialog templates ----
constexpr unsigned int kAboutTemplate = 100;
constexpr unsigned int kMainWindowTemplate = 102;
constexpr unsigned int kProgramEventTemplate = 129;  // the editor of a program event
constexpr unsigned int kCountdownTemplate = 130;     // the suspend countdown
constexpr unsigned int kPowerEventTemplate = 135;    // the editor of a power event

// ---- The icon ----
constexpr unsigned int kProgramIconId = 128;

// ---- The program's strings ----
// The system menu item that opens the About box.
constexpr unsigned int kAboutMenuString = 101;
// The file types of the editor's browse button, pairs of display text and pattern, each ended
// by the separator '|'.
constexpr unsigned int kProgramFileTypesString = 102;
// The pair put before those of string 102; it lists the executable files, since programs here
// carry no extension that string 102 could match.
constexpr unsigned int kExecutableFileTypeString = 103;

// The system menu's command that opens the About box.
constexpr unsigned int kAboutCommand = 16;

// ---- Controls of template 102, the main window ----
constexpr int kNewButtonId = 1000;
constexpr int kEditButtonId = 1001;
constexpr int kCopyButtonId = 1002;
constexpr int kToggleButtonId = 1003;  // Enable or Disable
constexpr int kDeleteButtonId = 1004;
constexpr int kPowerEventButtonId = 1005;
constexpr int kEventListId = 1006;
constexpr int kExplanationId = 1007;
constexpr int kDescriptionHeadingId = 1008;
constexpr int kFrequencyHeadingId = 1009;
constexpr int kTimeHeadingId = 1010;

// ---- Controls of templates 129 and 135, the editor (the same 34 in the same order) ----
constexpr int kDescriptionLabelId = 1011;
constexpr int kDescriptionId = 1012;
constexpr int kActionGroupId = 1013;
// The radio buttons of the actions (core/event_codes.h pairs them with the codes) have a block
// of their own with room for more: the editor checks one of them by the block's range, so no
// other control may have an id inside it. 1014 to 1016 are no longer used.
constexpr int kFirstActionButtonId = 1050;
constexpr int kLastActionButtonId = 1059;
constexpr int kActionProgramId = 1050;
constexpr int kActionMessageId = 1051;
constexpr int kActionSuspendId = 1052;
constexpr int kTextLabelId = 1017;
constexpr int kCommandLineId = 1018;
constexpr int kMessageTextId = 1019;
constexpr int kWakeupId = 1020;
constexpr int kScheduleGroupId = 1021;
constexpr int kFrequencyId = 1022;
constexpr int kFrequencyLabelId = 1023;
constexpr int kTimeLabelId = 1024;
constexpr int kHourId = 1025;
constexpr int kHourSpinId = 1026;
constexpr int kMinuteId = 1027;
constexpr int kMinuteSpinId = 1028;
constexpr int kAmPmId = 1029;
constexpr int kAmPmSpinId = 1030;
constexpr int kWeekdayLabelId = 1031;
constexpr int kWeekdayId = 1032;
constexpr int kDayLabelId = 1033;
constexpr int kDayId = 1034;
constexpr int kDaySpinId = 1035;
constexpr int kMonthLabelId = 1036;
constexpr int kMonthId = 1037;
constexpr int kYearLabelId = 1038;
constexpr int kYearId = 1039;
constexpr int kYearSpinId = 1040;
constexpr int kBrowseId = 1041;
// The editor's check box "Run once when missed", after the 34 controls in both templates.
constexpr int kRunWhenMissedId = 1042;

// ---- Controls of template 130, the countdown ----
constexpr int kCountdownNoticeId = 1045;

// ---- Texts of the text library ----
constexpr int kSchedulerText = 1601;            // "Scheduler": captions of the boxes, the window's caption
constexpr int kOwnEventNotEditableText = 1602;  // "This event belongs to the Scheduler itself ..."
constexpr int kFirstWeekdayText = 1603;         // "Sunday", then Monday to Saturday
constexpr int kFirstMonthText = 1610;           // "January", then February to December
// The names of the frequencies, each its own text (core/event_codes.h pairs them with the codes).
constexpr int kOnceText = 1622;              // "Once"
constexpr int kHourlyText = 1623;            // "Every hour"
constexpr int kDailyText = 1624;             // "Every day"
constexpr int kWeekdaysText = 1625;          // "Every weekday"
constexpr int kWeeklyText = 1626;            // "Every week"
constexpr int kMonthlyText = 1627;           // "Every month"
constexpr int kFrequencyLabelText = 1628;    // "Frequency"
constexpr int kTimeLabelText = 1629;         // "Time"
constexpr int kDayOfMonthLabelText = 1630;   // "Day of month"
constexpr int kWeekdayLabelText = 1631;      // "Weekday"
constexpr int kMonthLabelText = 1632;        // "Month"
constexpr int kYearLabelText = 1633;         // "Year"
constexpr int kDescriptionLabelText = 1634;  // "Description"
// The names of the actions (core/event_codes.h pairs them with the codes).
constexpr int kRunProgramText = 1635;             // "Run a program"
constexpr int kShowMessageText = 1636;            // "Show a message"
constexpr int kSuspendComputerText = 1637;        // "Suspend the computer"
constexpr int kWakeComputerText = 1638;           // "&Wake the computer for this event"
constexpr int kCommandLineLabelText = 1639;       // "Command line:"
constexpr int kMessageLabelText = 1640;           // "Message:"
constexpr int kNewText = 1641;                    // "&New"
constexpr int kCopyText = 1642;                   // "&Copy"
constexpr int kDeleteText = 1643;                 // "&Delete"
constexpr int kEditText = 1644;                   // "&Edit"
constexpr int kBrowseText = 1646;                 // "&Browse"
constexpr int kActionLabelText = 1647;            // "Action"
constexpr int kAmText = 1648;                     // "AM"
constexpr int kPmText = 1649;                     // "PM"
constexpr int kWhenLabelText = 1650;              // "When"
constexpr int kEventText = 1651;                  // "Event": numbered, the name of an event without a description
constexpr int kExplanationText = 1654;            // "Events run at their time while the Scheduler is open ..."
constexpr int kEnableText = 1655;                 // "En&able"
constexpr int kDisableText = 1656;                // "Disa&ble"
constexpr int kDisabledText = 1657;               // "Disabled"
constexpr int kNewPowerEventText = 1658;          // "New &power event"
constexpr int kReallyDeleteText = 1659;           // "Do you really want to delete the selected event?"
constexpr int kSuspendCaptionText = 1660;         // "Suspend": the countdown's caption
constexpr int kSuspendInOneMinuteText = 1661;     // "The computer will be suspended in one minute ..."
constexpr int kDeleteEventText = 1662;            // "Delete event": the question's caption
constexpr int kMinutesPastEveryHourText = 1663;   // "minutes past every hour"
constexpr int kCloseWhileScheduledText = 1664;    // "Events are still scheduled ... Close it anyway?"
constexpr int kNotDeletedText = 1666;             // "The event could not be deleted."
constexpr int kOneTimeEventExpiredText = 1667;    // "A one-time event came due while the Scheduler was not running ..."
constexpr int kProgramNotFoundText = 1668;        // "The program of the command line cannot be found ..."
constexpr int kMomentPassedText = 1669;           // "The time of this one-time event has already passed ..."
constexpr int kScheduleLabelText = 1670;          // "Schedule"
constexpr int kNotSavedText = 1671;               // "Your events could not be saved to %s: %s ..."
constexpr int kDayOfMonthText = 1672;             // "day %s"
constexpr int kEventFileNotUsedText = 1673;       // "The events in %s are not used: %s ... %s"
constexpr int kReplaceByRegularFileText = 1674;   // "Replace it by a regular file."
constexpr int kMakeSmallerText = 1675;            // "Make it smaller than 64 MB."
constexpr int kKeepInOwnFolderText = 1676;        // "Keep the program in a folder of your own ... (chmod go-w %s)."
constexpr int kMakeOwnFileText = 1677;            // "Make it your own file (chown) or remove it."
constexpr int kLetOnlyYourselfChangeText = 1678;  // "Let only yourself change it (chmod go-w %s)."
constexpr int kCommandLineTooLongText =
    1679;  // "The program of %s was not started: its command line is %zu bytes long ..."
constexpr int kCommandLineBreakText =
    1680;                               // "The program of %s was not started: its command line holds a line break ..."
constexpr int kEventNumberText = 1681;  // "event %d"
constexpr int kEventNumberAndNameText = 1682;  // "event %d, \"%s\""
constexpr int kChangedWhileEditedText =
    1690;                                    // "Another program changed or deleted this event while you edited it ..."
constexpr int kChangedMeanwhileText = 1691;  // "Another program changed or deleted this event meanwhile ..."
constexpr int kStartsCutText = 1692;         // "The Scheduler ended while it was starting the events below ...%s"
constexpr int kMakeReadableText = 1693;      // "Make it readable for yourself (chmod u+r %s)."
constexpr int kRunWhenMissedText = 1740;     // "Run once when &missed"
constexpr int kProgramFailedText = 1741;     // "%1$s ended with status %2$d."
constexpr int kOkText = 10000;               // "OK"
constexpr int kCancelText = 10010;           // "Cancel"
constexpr int kHelpText = 10030;             // "Help"
