/*
 * Writes a split's record as text and reads it back, with the version deciding which lines are
 * there. The head is built apart from the digest because the split's id is computed over the
 * head's exact bytes; record_text then adds the digest and the end mark. Reading checks each
 * value's range as it goes, and for a split into shards also that the values agree with each
 * other.
 */
#include "split_record.h"

#include <charconv>
#include <sstream>
#include <system_error>

#include "layout.h"
#include "part_line.h"

namespace sudoku::format {

std::string record_head(const SplitRecord& record) {
    // Appended piece by piece: a literal in front of a temporary string
    // draws a false -Wrestrict from GCC 12 (seen in the i686 cross build).
    std::string text = "sudoku-split ";
    text += std::to_string(record.version);
    text += "\nboard";
    for (const std::int32_t value : record.board) {
        text += ' ';
        text += std::to_string(value);
    }
    // Older records must come out as they were first written: a layout line in a version 2 head
    // would change the bytes under its id.
    if (record.version >= 3) {
        text += "\nlayout ";
        text += std::to_string(record.layout);
    }
    if (record.is_shards()) {
        text += "\nstates ";
        text += std::to_string(record.states);
        text += "\nshards ";
        text += std::to_string(record.shards);
    }
    text += "\ndepth ";
    text += std::to_string(record.depth);
    text += "\nparts ";
    text += std::to_string(record.parts);
    text += '\n';
    return text;
}

std::string shard_spec_text(const SplitRecord& record, std::int32_t shard) {
    return spec_text(PartSpec{record.states, record.layout, shard, record.shards});
}

std::string record_text(const SplitRecord& record) {
    return record_head(record) + "sha256 " + record.digest + "\nend\n";
}

// Gives any positive version, even one that parse_record refuses, so a caller can tell a record of
// another version from text that is no record. "sudoku-split 9" gives 9, "sudoku-split 9x" gives
// 0.
int record_version(std::string_view text) {
    constexpr std::string_view magic = "sudoku-split ";
    if (!text.starts_with(magic)) {
        return 0;
    }
    text.remove_prefix(magic.size());
    const std::string_view digits = text.substr(0, text.find('\n'));
    int version = 0;
    const auto [stop, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), version);
    return error == std::errc() && stop == digits.data() + digits.size() && version > 0 ? version
                                                                                        : 0;
}

std::optional<SplitRecord> parse_record(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string word;
    SplitRecord record;
    // The version has to be read and bounded first, since is_shards() and the layout test below
    // depend on it to know which lines come next.
    if (!(in >> word >> record.version) || word != "sudoku-split" ||
        record.version < SPLIT_RECORD_OLDEST || record.version > SPLIT_RECORD_VERSION ||
        !(in >> word) || word != "board") {
        return std::nullopt;
    }
    for (std::int32_t& value : record.board) {
        if (!(in >> value) || value < 0 || value > 9) {
            return std::nullopt;
        }
    }
    // For version 2 nothing is read here and the layout keeps its default of 0.
    if (record.version >= 3 && (!(in >> word) || word != "layout" || !(in >> record.layout) ||
                                record.layout < 0 || record.layout >= counting::LAYOUTS)) {
        return std::nullopt;
    }
    if (record.is_shards() &&
        (!(in >> word) || word != "states" || !(in >> record.states) || record.states < 1 ||
         !(in >> word) || word != "shards" || !(in >> record.shards) || record.shards < 2 ||
         record.shards > SHARDS_AT_MOST)) {
        return std::nullopt;
    }
    std::string end;
    // Only the digest's form is checked, 64 lowercase hexadecimal digits; it is not computed again
    // here. The last read has to fail, so that nothing but whitespace may follow "end".
    if (!(in >> word) || word != "depth" || !(in >> record.depth) || record.depth < 0 ||
        record.depth > 81 || !(in >> word) || word != "parts" || !(in >> record.parts) ||
        record.parts < 0 || !(in >> word) || word != "sha256" || !(in >> record.digest) ||
        record.digest.size() != 64 ||
        record.digest.find_first_not_of("0123456789abcdef") != std::string::npos || !(in >> end) ||
        end != "end" || (in >> word)) {
        return std::nullopt;
    }
    // Each shard is one part and no cells are split, so with 64 shards the record must say depth 0
    // and parts 64.
    if (record.is_shards() && (record.depth != 0 || record.parts != record.shards)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace sudoku::format
