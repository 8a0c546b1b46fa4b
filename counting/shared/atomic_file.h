// Files of the suite, written without following a symbolic link and over
// nothing but a regular file: a run folder may hold whatever its owner (or
// anyone before the folder was checked) left there, and a program that
// writes through a planted link or into a FIFO or device would clobber or
// block on something that is not ours.
//
// - write_atomically: the text goes to a fresh name beside the file
//   (mkstemp: O_CREAT|O_EXCL, never a fixed name), is synced, and then takes
//   the file's name, so that a reader (or a crash) sees the old file or the
//   new one, never a part.
// - open_for_append: a file that grows, opened with O_NOFOLLOW, and only
//   when it has no other name (a hard link would carry the lines to the
//   file elsewhere that shares it).
// - create_new: a file that must not exist yet; create_afresh: one made
//   anew where an earlier run left its own.
//
// Each gives, on failure, the reason in words: strerror's, or what is at
// the path ("a symbolic link is there"), for the caller's message.
#ifndef SUDOKU_ATOMIC_FILE_H
#define SUDOKU_ATOMIC_FILE_H

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file.h"

namespace sudoku::counting {

// What is at PATH when it is there and is not a regular file ("a symbolic
// link", "a FIFO", "a character device", "a block device", "a folder", "a
// socket"); nothing when the path is free or a regular file.
std::optional<std::string> not_a_regular_file(const std::filesystem::path& path);

// Nothing when written; else why not, with nothing left beside it.
std::optional<std::string> write_atomically(const std::filesystem::path& path,
                                            std::string_view text);

// A descriptor open for appending (created with mode 0644 when missing),
// or -1 with the reason in `why` (what is there: "a symbolic link is
// there", "a file with 2 links is there"; the caller names the path).
int open_for_append(const std::filesystem::path& path, std::string& why);

// A new file opened for writing, or null with the reason in `why`.
File create_new(const std::filesystem::path& path, std::string& why);

// create_new after a regular file of an earlier run, or a symbolic link
// put in its place, is removed (a link is never followed, and a hard link
// loses only the name that was here); anything else
// there (a FIFO, a device, a folder) is refused.
File create_afresh(const std::filesystem::path& path, std::string& why);

}  // namespace sudoku::counting

#endif  // SUDOKU_ATOMIC_FILE_H
