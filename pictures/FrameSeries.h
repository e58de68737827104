#pragma once
// A frame series: pictures of the lattice over time in one folder, named so
// that sorting the names sorts the frames in time order.

#include <string>

// Widths of the zero-padded numbers in a frame's name; every Start and pass
// of ising-batch fits (at most 1000 Starts of at most 500000 sweeps).
constexpr int FrameStartDigits = 4;
constexpr int FramePassDigits = 6;
constexpr long MaxFrameStart = 9999;
constexpr long MaxFramePass = 999999;

// "start-KKKK-pass-PPPPPP.png", Start from 1, pass 0 for the start
// configuration. Contract: 1 <= start <= MaxFrameStart, 0 <= pass <= MaxFramePass.
std::string FrameFileName(long start, long pass);

// The frame's path inside folder (a '/' added between them where needed).
std::string FramePath(const std::string& folder, long start, long pass);

// Whether the lattice after pass (0 = the start configuration) is a frame
// when every M-th sweep is one: pass 0, every multiple of every, and the last
// pass of the Start, so that the series ends with the final lattice.
// Contract: every >= 1, 0 <= pass <= lastPass.
bool IsFramePass(long pass, long every, long lastPass);

constexpr int MaxFramesPerDecade = 100;

// How a Start's frames are spaced: every M-th sweep, or, with perDecade > 0,
// evenly in the logarithm of the sweeps, so that the fast early changes get
// as many frames as the slow late ones.
struct FrameSpacing {
    long every = 1;      // >= 1
    int perDecade = 0;   // 0, or 1 ... MaxFramesPerDecade
};

// With perDecade 0, IsFramePass(pass, every, lastPass). Otherwise pass 0,
// the first pass at or after each of 10^(k / perDecade) for k = 0, 1, 2, ...
// (with 10 a decade: 1, 2, 3, 4, 6, 7, 8, 10, 13, 16, 20, 26, ...) and the last
// pass. Contract: 0 <= pass <= lastPass.
bool IsFramePass(long pass, const FrameSpacing& spacing, long lastPass);

// Creates the folder and any missing parents, as mkdir -p does; an existing
// folder is fine. False with error set if a part of the path exists and is
// not a folder, or cannot be created.
bool MakeFolders(const std::string& path, std::string& error);
