// The power check before an update: a flash cut off by an empty battery can leave the drive
// unusable. On a battery below kLowestBatteryPercent the update is refused; on a fuller
// battery the user is asked, No being the safe answer; on mains it goes on without a word.
// When the power supply cannot be read (UPower not reachable, no battery), one line on
// standard error says so and the update goes on.
#pragma once

inline constexpr int kLowestBatteryPercent = 25;

// True when the update may go on. GUI thread only: it may show a box.
bool CheckPowerSupply();
