// The run folder as count_results reads it: see folder.h.
#include "folder.h"

#include <fcntl.h>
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

int unread_status(const counting::FileText& file) {
    return file.fault == counting::FileFault::refused ? RESULTS_EXIT_REFUSED
                                                      : RESULTS_EXIT_UNREADABLE;
}

// The results files of DIR, in name order.
int results_files(const Options& options, std::vector<fs::path>& files) {
    std::error_code code;
    files.clear();
    for (const fs::directory_entry& entry :
         fs::directory_iterator(options.dir / format::RUN_RESULTS_FOLDER, code)) {
        if (entry.path().extension() != format::RUN_RESULTS_SUFFIX) {
            continue;
        }
        // A results file is a regular file of the folder: a link to one
        // elsewhere (a symbolic one, a loop of them, or a second name)
        // would let the folder count lines it does not hold, and a FIFO or
        // a device would hold or flood its reader. (Each is read by
        // read_regular too, which refuses what was put there since.)
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) == 0 &&
            (!S_ISREG(status.st_mode) || status.st_nlink != 1)) {
            return fail(RESULTS_EXIT_REFUSED, entry.path().string() + ": " +
                                                  counting::what_is_there(status) +
                                                  ", not a results file");
        }
        files.push_back(entry.path());
    }
    if (code && code != std::errc::no_such_file_or_directory) {
        return fail(RESULTS_EXIT_UNREADABLE,
                    (options.dir / format::RUN_RESULTS_FOLDER).string() + ": " + code.message());
    }
    std::sort(files.begin(), files.end());
    return 0;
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
std::optional<std::string> clear_for_fresh(const fs::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        return path.string() + ": a folder is there, where the run writes a file";
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return path.string() + " cannot be made afresh";
    }
    return std::nullopt;
}

std::string resume_hint(const Options& options) {
    return options.as + " BOARD --dir " + options.dir.string() + " --resume";
}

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
    const counting::FileText file = counting::read_regular(
        split_file(options, format::SPLIT_RECORD_NAME), format::SPLIT_RECORD_BYTES_AT_MOST);
    if (file.read()) {
        read.version = format::record_version(file.text);
        read.record = format::parse_record(file.text);
    } else if (file.fault == counting::FileFault::refused) {
        read.refused = file.why;
    }
    return read;
}

int read_estimate(const Options& options, std::optional<format::EstimateRecord>& estimate) {
    const counting::FileText file = counting::read_regular(options.dir / format::RUN_ESTIMATE_NAME,
                                                           format::ESTIMATE_RECORD_BYTES_AT_MOST);
    if (file.fault == counting::FileFault::refused) {
        return fail(RESULTS_EXIT_REFUSED, file.why);
    }
    // (An estimate that is not there, or cannot be read, is no estimate:
    // nothing of the count depends on it.)
    estimate = file.read() ? format::parse_estimate(file.text) : std::nullopt;
    return 0;
}

int check_files(const Options& options) {
    const fs::path manifest = split_file(options, format::SPLIT_MANIFEST_NAME);
    std::string why;
    counting::FileFault fault = counting::FileFault::none;
    const int fd = counting::open_regular(manifest, O_RDONLY, why, fault);
    if (fd >= 0) {
        close(fd);
    } else if (fault == counting::FileFault::refused) {
        return fail(RESULTS_EXIT_REFUSED, manifest.string() + ": " + why);
    }
    std::vector<fs::path> files;
    return results_files(options, files);
}

// Why DIR holds no split to count, or "" when `read` is one.
std::string no_split(const Options& options, const RecordRead& read) {
    const std::string path = split_file(options, format::SPLIT_RECORD_NAME).string();
    if (!read.refused.empty()) {
        return read.refused;
    }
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

int no_split_status(const RecordRead& read) {
    return !read.refused.empty()  ? RESULTS_EXIT_REFUSED
           : read.other_version() ? RESULTS_EXIT_OTHER_VERSION
                                  : RESULTS_EXIT_NO_RECORD;
}

// The manifest of a split as stored, which must make the record's id.
int check_manifest(const Options& options, const format::SplitRecord& record) {
    const fs::path manifest_path = split_file(options, format::SPLIT_MANIFEST_NAME);
    const counting::FileText manifest =
        counting::read_regular(manifest_path, format::manifest_bytes_at_most(record.parts));
    if (manifest.fault == counting::FileFault::refused) {
        return fail(RESULTS_EXIT_REFUSED, manifest.why);
    }
    if (!manifest.read() || format::split_id(record, manifest.text) != record.digest) {
        return fail(RESULTS_EXIT_MISMATCH,
                    manifest_path.string() + ": not the manifest of the split in its record");
    }
    return 0;
}

// plan, of a split into shards: each shard the board as given with its
// "@" word; the record's head and the shards' rows must make its id.
int walk_shards(const Options& options, const format::SplitRecord& record,
                const std::array<std::int32_t, 81>& board, SplitParts& parts) {
    counting::Sha256 digest;
    digest.update(format::record_head(record));
    format::shard_rows(
        record, [&](const std::string& row) { digest.update(row); },
        [&](const std::string& name, const std::string& spec) {
            parts.take(name, board.data(), spec);
        });
    if (record.board != board || digest.hex_digest() != record.digest) {
        return fail(RESULTS_EXIT_MISMATCH,
                    split_file(options, format::SPLIT_RECORD_NAME).string() +
                        ": its parts are not the split of " +
                        (options.board.empty() ? "its board" : options.board) + " into " +
                        std::to_string(record.shards) + " shards");
    }
    return check_manifest(options, record);
}

// plan: the split walked from `board` (its cells as loaded, before the
// layout), once; its rows must make the record's id, and so must the
// manifest as stored, which finish reads instead of walking again.
int walk_split(const Options& options, const format::SplitRecord& record,
               const std::array<std::int32_t, 81>& board, SplitParts& parts) {
    if (record.is_shards()) {
        return walk_shards(options, record, board, parts);
    }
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
    return check_manifest(options, record);
}

// finish: the parts as the manifest gives them, whose digest with the
// record's head must be ID, the id that plan checked.
int manifest_split(const Options& options, const format::SplitRecord& record, SplitParts& parts) {
    const fs::path path = split_file(options, format::SPLIT_MANIFEST_NAME);
    const counting::FileText manifest =
        counting::read_regular(path, format::manifest_bytes_at_most(record.parts));
    if (manifest.fault == counting::FileFault::refused) {
        return fail(RESULTS_EXIT_REFUSED, manifest.why);
    }
    if (!manifest.read() || record.digest != options.id ||
        format::split_id(record, manifest.text) != options.id) {
        return fail(RESULTS_EXIT_MISMATCH, (options.dir / format::RUN_SPLIT_FOLDER).string() +
                                               " is not the split that the count was planned "
                                               "over (its record or manifest changed since)");
    }
    // (A shard is the board as given, with its "@" word; a manifest of shards
    // fixes no cell.)
    std::int32_t shard = 0;
    if (!format::for_each_manifest_part(
            manifest.text, format::turned_board(record), record.parts,
            [&](std::string_view name, const std::int32_t* cells) {
                if (record.is_shards()) {
                    parts.take(name, record.board.data(), format::shard_spec_text(record, shard++));
                } else {
                    parts.take(name, cells);
                }
            })) {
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
    std::vector<fs::path> files;
    if (const int status = results_files(options, files)) {
        return status;
    }
    for (const fs::path& path : files) {
        const counting::FileText file =
            counting::read_regular(path, format::results_bytes_at_most(record.parts));
        if (!file.read()) {
            return fail(unread_status(file), file.why);
        }
        tally->take_text(file.text);
    }
    return 0;
}

}  // namespace sudoku::results
