// The second half of a run, after start-up: the driver brought up, the device opened,
// the firmware asked whether it supports the program, the main window object built,
// then either the unattended road (load and flash without a window) or the main
// window shown modally; at the end the driver service stopped and removed.
#pragma once

#include <cstdint>
#include <functional>

#include "firmware/driver_service.h"

namespace zentrel::ui {

// Bring-up attempts and the wait between two of them. Only a failed attempt waits, and
// each attempt has already polled its start for up to its time-out: the pause gives a
// driver that was still being loaded or unloaded by the system a moment before the
// whole install, start and open are tried again.
constexpr int kDriverBringUpRetries = 10;  // after the first attempt: 11 in all
constexpr uint32_t kDriverBringUpWaitMs = 100;

// The wait between two bring-up attempts (the platform's Sleep unless a test puts in its own).
using RetryWait = std::function<void(uint32_t milliseconds)>;

// Runs the dispatch on the application's driver service object. Every way out has left
// its ExitCode; the caller still holds the single-instance lock and releases it after.
void RunDispatch(CDriverService& driverService, const RetryWait& wait = {});

// Said when the flash driver cannot be reached for want of rights.
inline constexpr const char* kNeedsAdministratorText = "Zentrel needs administrator rights to update the BIOS";

// Non-zero when the user counts as a member of the Administrators group.
int IsUserAdmin();

}  // namespace zentrel::ui
