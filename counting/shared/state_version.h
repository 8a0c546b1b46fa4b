// The version of the band engine's states: what a part line that names the
// engine's layout (and later a share of its states) means. A part line
// carries it (part_line.h); a batch_solver whose engine has another
// version refuses such a line rather than count it another way, and a
// result line of it is read only against a part of the same version.
// Raise it whenever the meaning of a layout number, of a state or of a
// share of the states changes.
#ifndef SUDOKU_STATE_VERSION_H
#define SUDOKU_STATE_VERSION_H

#include <cstdint>

namespace sudoku::counting {

// 1: a layout; 2: a shard of the first band's states too, "band:V:L:s/S"
// (part_line.h), the fillings whose own state falls in share s of S
// (engine.h, CountPart); 3: the fillings whose state's canonical form
// under the first boundary's symmetry falls in share s of S (so that no
// two shards count below one state). Version 3 rests on that canonical
// form (counting/engine/symmetry.h, its first boundary's cut of orders
// included): a change to it is a new version. tests/engine_test.cpp pins
// what a shard of this version holds.
inline constexpr std::int32_t BAND_STATE_VERSION = 3;

}  // namespace sudoku::counting

#endif  // SUDOKU_STATE_VERSION_H
