// Control over the threads this process starts: holding and failing starts,
// and waiting for them to end (the thread tracker of the test support).
#pragma once

#include "ThreadTracker.h"
