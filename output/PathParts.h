#pragma once
// The parts of a path, and whether two paths name one file: for the
// checks that keep one of a run's files from replacing another.

#include <string>

// The folder part: "." for a bare name, "/" for a name just under the root.
std::string FolderOf(const std::string& path);
// The part after the last '/' (the whole path if there is none).
std::string NameOf(const std::string& path);
// Whether both exist and are one file (the same device and inode), however
// each is spelt.
bool SameFile(const std::string& a, const std::string& b);
// Whether path names the file open on descriptor (the same device and
// inode, through any symlinks), as when standard output is sent to it.
bool IsFileOf(const std::string& path, int descriptor);
