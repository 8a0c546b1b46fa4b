#include "atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace sudoku::counting {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool write_atomically(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    File file(std::fopen(temporary.c_str(), "w"));
    if (!file) {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), file.get());
    bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0 &&
                   fsync(fileno(file.get())) == 0;
    written = std::fclose(file.release()) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        std::remove(temporary.c_str());
        errno = saved;
        return false;
    }
    return true;
}

}  // namespace sudoku::counting
