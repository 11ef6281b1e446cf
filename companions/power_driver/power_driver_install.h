// Chooses the power driver that "\\.\VEXALINK.VXD" opens.
#pragma once

constexpr char POWER_DRIVER_NAME[] = "VEXALINK.VXD";

// By SCHEDULE_DRIVER: "simulated" the simulated driver (SCHEDULE_DRIVER_LOG and
// SCHEDULE_DRIVER_WAKE apply), "none" no driver, so that opening fails; anything else or unset
// the driver that reaches the computer's alarm and power state.
void InstallPowerDriver();
// The same, with a real driver that neither suspends nor wakes the screen: for the command line,
// which only asks whether the computer can be woken, and so links no D-Bus.
void InstallPowerDriverWithoutSession();
