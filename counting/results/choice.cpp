// The choice of a count by the band engine: see choice.h.
#include "choice.h"

#include <cmath>

namespace sudoku::results {

Choice choose(const ChoiceInput& input) {
    Choice choice;
    // (A group a job slot: a job counts all the parts of its group in one
    // process, which keeps its tables from part to part; a group a part
    // would make each part's job find again what the others found.)
    choice.groups = input.slots;
    if (input.parts_given || input.split_made) {
        return choice;
    }
    if (input.seconds_on_one_core &&
        *input.seconds_on_one_core / static_cast<double>(input.cores_here) < ONE_JOB_SECONDS) {
        choice.parts = 1;
        choice.groups = 1;
        choice.one_here = true;
        choice.said = "under " + std::to_string(static_cast<int>(ONE_JOB_SECONDS)) +
                      " s by the estimate: the board is one part, counted by one job on this "
                      "machine";
        return choice;
    }
    choice.parts = PARTS_A_HOST * input.hosts;
    if (!input.seconds_on_one_core) {
        choice.said = std::string(input.more_than_on_one_core
                                      ? "the estimate tells only a floor of the engine's time"
                                      : "no estimate") +
                      ": the board is counted in " + std::to_string(*choice.parts) +
                      " parts over " + std::to_string(input.hosts) +
                      (input.hosts == 1 ? " host" : " hosts");
    }
    return choice;
}

}  // namespace sudoku::results
