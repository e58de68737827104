#pragma once
// How messages name a run of Starts: "start 3", "starts 3 ... 7".

#include <string>

// Starts first ... last. Contract: 1 <= first <= last.
std::string StartsText(long first, long last);
