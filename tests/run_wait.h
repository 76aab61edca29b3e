// One step of every wait of the run: the watched children's output keeps
// flowing, and a second interrupting signal ends the run at once.
#pragma once

#include <chrono>
#include <vector>

#include "output_pump.h"

void WaitAWhile(const std::vector<WatchedChild *> &watched, std::chrono::milliseconds at_most);

// The shorter of at_most and the time left until `until` (never negative).
std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point until,
                                   std::chrono::milliseconds at_most);
