// Files of a run folder as the suite reads them: a regular file of the
// folder's own, never what a link, a second name or a special file put at
// its path. A run folder may hold whatever its owner (or anyone before the
// folder was checked) left there, and a reader that opens a FIFO waits for
// a writer that never comes, one that reads a device (/dev/zero) reads
// without end, one that reads through a hard link counts or rewrites a
// file that lives elsewhere, and one that maps a file dies of SIGBUS when
// the file shrinks under it.
//
// So each file is opened without following a link and without blocking
// (O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), checked by fstat on the open
// descriptor (a regular file with one link, of at most the bytes its
// format allows), and read with plain read() in bounded chunks, never
// mapped: a file that grows or shrinks while it is read gives what was
// read, or a refusal, never a signal. Everything else is refused by name:
// the path and what is there.
#ifndef SUDOKU_REGULAR_FILE_H
#define SUDOKU_REGULAR_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace sudoku::counting {

// What a mode's file type is, in words: "a symbolic link", "a FIFO", "a
// character device", "a block device", "a folder", "a socket", "a regular
// file".
std::string file_type_name(mode_t mode);

// What lstat found, in words: file_type_name, or for a regular file "a file
// with N links" (a second name is what makes one not the run's own).
std::string what_is_there(const struct stat& status);

// Why a file of a run was not opened or read: nothing is there; what is
// there is not a regular file of its own, or is larger than its format
// allows (refused); or the system said no (failed: no permission, an I/O
// error).
enum class FileFault { none, missing, refused, failed };

// A descriptor of the regular file of one link at PATH, opened with FLAGS
// (O_RDONLY or O_RDWR; O_NOFOLLOW, O_NONBLOCK, O_NOCTTY and O_CLOEXEC are
// added, and O_NONBLOCK is taken off again once the file is known to be
// regular), or -1 with why not in `fault` and `why`: what is there ("a
// FIFO is there", "a file with 2 links is there", "a symbolic link is
// there") or strerror's words.
int open_regular(const std::filesystem::path& path, int flags, std::string& why, FileFault& fault);

// The whole text of a file of a run folder, or why not.
struct FileText {
    FileFault fault = FileFault::none;
    std::string text;  // when read
    std::string why;   // else the path and why not, for a message

    bool read() const { return fault == FileFault::none; }
};

// The file at PATH read whole: a regular file of one link (open_regular)
// of at most AT_MOST bytes ("more than AT_MOST bytes" otherwise, said
// before a byte is read when fstat already tells, and when it grows past
// the bound while read). A file that shrinks while read gives what was
// read.
FileText read_regular(const std::filesystem::path& path, std::uint64_t at_most);

// The same, of a descriptor that open_regular gave (read from where it
// stands; closed by the caller); PATH names it in the refusal.
FileText read_regular(int fd, const std::filesystem::path& path, std::uint64_t at_most);

}  // namespace sudoku::counting

#endif  // SUDOKU_REGULAR_FILE_H
