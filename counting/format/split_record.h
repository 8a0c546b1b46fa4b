// The record of a split: its one reader and its one writer.
#ifndef SUDOKU_FORMAT_SPLIT_RECORD_H
#define SUDOKU_FORMAT_SPLIT_RECORD_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sudoku::format {

// The record of a split, written last: what the split was made from and its
// id. A folder without one holds no complete split. Its text:
//
//   sudoku-split 3
//   board V1 ... V81
//   layout L
//   depth D
//   parts P
//   sha256 ID
//   end
//
// The parts are those of the board turned into layout L (0 to 11, see
// layout.h; 0: the board as it is), the layout the counting engine fills
// it in. A record of version 2 has no layout line: its layout is 0.
//
// A split into shards of the band engine's first-band states is of
// version 4, with two more lines after the layout:
//
//   states V
//   shards S
//
// its parts the S shards, each the whole board counted in layout L by
// the engine's states of version V (state_version.h), shard s of S
// (part_line.h: "band:V:L:s/S"): part K is shard K - 1. Its depth is 0
// and its parts S. A version 3 reader refuses the record (another
// version), so that no older count takes a shard for the board.
//
// ID, the split's id, is the SHA-256 of the record's lines before "sha256"
// as written (line ends included) followed by the manifest parts.tsv: the
// format version, the board's values as loaded, the layout, the depth and
// the number of parts, which fix every part, and each part's name and
// values of the split cells (of a split into shards: each part's name),
// and, from version 4, the state version and the shards. Two splits share
// an id only when they are the same split of the same board.
struct SplitRecord {
    std::int32_t version = 3;              // 2 to 4, as read; 3 or 4 when made now
    std::array<std::int32_t, 81> board{};  // the values as the loader read them
    std::int32_t layout = 0;
    std::int32_t states = 0;  // version 4: the engine's state version
    std::int32_t shards = 0;  // version 4: the shards (2 to SHARDS_AT_MOST)
    std::int32_t depth = 0;
    std::int64_t parts = 0;
    std::string digest;  // the id: 64 hexadecimal digits

    bool is_shards() const { return version >= SHARD_RECORD_VERSION; }
    static constexpr int SHARD_RECORD_VERSION = 4;
};

inline constexpr int SPLIT_RECORD_VERSION = 4;
// The version of a split by cells made now.
inline constexpr int SPLIT_RECORD_CELLS_VERSION = 3;
// The oldest version still read (its splits are resumed and checked).
inline constexpr int SPLIT_RECORD_OLDEST = 2;
// The most bytes a record file may hold: a record is some 300 bytes (81
// values and an id); a larger file is no record, and is not read.
inline constexpr std::uint64_t SPLIT_RECORD_BYTES_AT_MOST = 4096;

// The text after the @ for shard `shard` (0 to shards - 1) of a split into shards:
// "band:V:L:s/S" (part_line.h); the part named part_name(shard + 1, S).
std::string shard_spec_text(const SplitRecord& record, std::int32_t shard);

// The record's lines before "sha256", which open the id's digest, as its
// version writes them.
std::string record_head(const SplitRecord& record);
std::string record_text(const SplitRecord& record);
// The record of that text; nothing when it is not a whole, valid record of
// a version from SPLIT_RECORD_OLDEST to SPLIT_RECORD_VERSION.
std::optional<SplitRecord> parse_record(std::string_view text);
// The version that a record's first line names ("sudoku-split N"); 0 when
// it names none.
int record_version(std::string_view text);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_SPLIT_RECORD_H
