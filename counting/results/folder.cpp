// The run folder as count_results reads it: see folder.h.
#include "folder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "atomic_file.h"
#include "layout.h"
#include "manifest.h"
#include "owned_board.h"
#include "part_name.h"
#include "result_line.h"
#include "results.h"
#include "run_folder.h"
#include "sha256.h"

namespace sudoku::results {

Text::~Text() {
    if (mapped_ != nullptr) {
        munmap(mapped_, size_);
    }
}

bool Text::read(int fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        size_ = static_cast<std::size_t>(status.st_size);
        void* const map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            mapped_ = map;
            return true;
        }
    }
    std::size_t chunk = std::size_t{1} << 20;
    for (;;) {
        const std::size_t start = read_.size();
        read_.resize(start + chunk);
        const ssize_t got = ::read(fd, read_.data() + start, chunk);
        if (got < 0 && errno == EINTR) {
            read_.resize(start);
            continue;
        }
        read_.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0) {
            return got == 0;
        }
    }
}

bool read_file(const fs::path& path, Text& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool read = text.read(fd);
    const int saved = errno;
    close(fd);
    errno = saved;
    return read;
}

// The results files of DIR, in name order.
std::optional<std::vector<fs::path>> results_files(const Options& options, std::string& error) {
    std::error_code code;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(options.dir / format::RUN_RESULTS_FOLDER, code)) {
        if (entry.path().extension() != format::RUN_RESULTS_SUFFIX) {
            continue;
        }
        // A results file is a regular file of the folder: a link to one
        // elsewhere (or a loop of links) would let the folder count lines
        // it does not hold.
        if (const std::optional<std::string> there = counting::not_a_regular_file(entry.path())) {
            error = entry.path().string() + ": " + *there + ", not a results file";
            return std::nullopt;
        }
        files.push_back(entry.path());
    }
    if (code && code != std::errc::no_such_file_or_directory) {
        error = (options.dir / format::RUN_RESULTS_FOLDER).string() + ": " + code.message();
        return std::nullopt;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// ---------------------------------------------------------------------------
// The run folder's files

bool print(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

fs::path split_file(const Options& options, const char* name) {
    return options.dir / format::RUN_SPLIT_FOLDER / name;
}

fs::path log_file(const Options& options, const char* name) {
    return options.dir / format::RUN_LOGS_FOLDER / name;
}

// TEXT written into a file made afresh; why not, when it was not.
std::optional<std::string> write_fresh(const fs::path& path, std::string_view text) {
    std::string why;
    counting::File file = counting::create_afresh(path, why);
    if (!file) {
        return path.string() + ": cannot write: " + why;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    if (std::fclose(file.release()) != 0 || !written) {
        return path.string() + ": cannot write: " + std::strerror(errno);
    }
    return std::nullopt;
}

RecordRead read_record(const Options& options) {
    RecordRead read;
    Text text;
    if (read_file(split_file(options, format::SPLIT_RECORD_NAME), text)) {
        read.version = format::record_version(text.view());
        read.record = format::parse_record(text.view());
    }
    return read;
}

// Why DIR holds no split to count, or "" when `read` is one.
std::string no_split(const Options& options, const RecordRead& read) {
    const std::string path = split_file(options, format::SPLIT_RECORD_NAME).string();
    if (read.other_version()) {
        return path + ": a record of version " + std::to_string(read.version) +
               ", which this version does not read";
    }
    if (!read.record) {
        return path + ": no whole record of a split";
    }
    if (read.record->parts > PARTS_AT_MOST) {
        return path + ": claims " + std::to_string(read.record->parts) +
               " parts, more than a split has (" + std::to_string(PARTS_AT_MOST) + ")";
    }
    return "";
}

// plan: the split walked from `board` (its cells as loaded, before the
// layout), once; its rows must make the record's id, and so must the
// manifest as stored, which finish reads instead of walking again.
int walk_split(const Options& options, const format::SplitRecord& record,
               const std::array<std::int32_t, 81>& board, SplitParts& parts) {
    counting::OwnedBoard owned;
    std::array<std::int32_t, 81> turned{};
    counting::apply_layout(board.data(), record.layout, turned.data());
    owned.take(turned);
    counting::Sha256 digest;
    digest.update(format::record_head(record));
    // (A record may claim more parts than its board makes: the walk stops
    // one past the claim, so nothing larger than what is made is reserved.)
    parts.checks.reserve(static_cast<std::size_t>(std::min<std::int64_t>(record.parts, 1 << 20)) +
                         1);
    const std::int64_t made = format::manifest_rows(
        owned.board, record.depth, record.parts, record.parts + 1,
        [&](const std::string& row) { digest.update(row); },
        [&](const std::string& name, const SudokuBoard& part) {
            parts.take(name, part.cells.get());
        });
    const std::string record_path = split_file(options, format::SPLIT_RECORD_NAME).string();
    if (made != record.parts || digest.hex_digest() != record.digest) {
        return fail(RESULTS_EXIT_MISMATCH,
                    record_path + ": its parts are not the split of " +
                        (options.board.empty() ? "its board" : options.board) + " at depth " +
                        std::to_string(record.depth));
    }
    Text manifest;
    const fs::path manifest_path = split_file(options, format::SPLIT_MANIFEST_NAME);
    if (!read_file(manifest_path, manifest) ||
        format::split_id(record, manifest.view()) != record.digest) {
        return fail(RESULTS_EXIT_MISMATCH,
                    manifest_path.string() + ": not the manifest of the split in its record");
    }
    return 0;
}

// finish: the parts as the manifest gives them, whose digest with the
// record's head must be ID, the id that plan checked.
int manifest_split(const Options& options, const format::SplitRecord& record, SplitParts& parts) {
    Text manifest;
    const fs::path path = split_file(options, format::SPLIT_MANIFEST_NAME);
    if (!read_file(path, manifest) || record.digest != options.id ||
        format::split_id(record, manifest.view()) != options.id) {
        return fail(RESULTS_EXIT_MISMATCH, (options.dir / format::RUN_SPLIT_FOLDER).string() +
                                               " is not the split that the count was planned "
                                               "over (its record or manifest changed since)");
    }
    if (!format::for_each_manifest_part(
            manifest.view(), format::turned_board(record), record.parts,
            [&](std::string_view name, const std::int32_t* cells) { parts.take(name, cells); })) {
        return fail(RESULTS_EXIT_MISMATCH, path.string() + ": not a whole manifest of its split");
    }
    return 0;
}

// The tally of every results file of DIR over the split's parts.
int read_tally(const Options& options, const format::SplitRecord& record, SplitParts& parts,
               std::optional<Tally>& tally,
               const std::vector<std::pair<std::string, std::uint64_t>>& check_parts) {
    tally.emplace(record.parts, record.digest, std::move(parts.checks));
    tally->expect_check_parts(check_parts);
    std::string error;
    const std::optional<std::vector<fs::path>> files = results_files(options, error);
    if (!files) {
        return fail(RESULTS_EXIT_UNREADABLE, error);
    }
    for (const fs::path& file : *files) {
        Text text;
        if (!read_file(file, text)) {
            return fail(RESULTS_EXIT_UNREADABLE, file.string() + ": " + std::strerror(errno));
        }
        tally->take_text(text.view());
    }
    return 0;
}

}  // namespace sudoku::results
