// The planner of a split count: see planner.h.
#include "planner.h"

#include <algorithm>

#include "work_queue.h"

namespace sudoku::results {

using format::GroupWriter;

std::int64_t small_groups_a_slot(std::int64_t lines, std::int64_t slots) {
    std::int64_t m = 1;
    for (std::int64_t a_slot = PARTS_A_SLOT_FOR_TWO;
         m < SMALL_GROUPS_AT_MOST && lines >= a_slot * slots; a_slot *= 4) {
        m += 1;
    }
    return m;
}

std::int64_t groups_for(std::int64_t lines, const Grouping& grouping, bool queue) {
    const std::int64_t slots = grouping.slots;
    if (queue && slots > 0) {
        return std::min(slots, lines);
    }
    if (grouping.per_job > 0 || grouping.groups > 0) {
        const std::int64_t classes = grouping.per_job > 0
                                         ? (lines + grouping.per_job - 1) / grouping.per_job
                                         : grouping.groups;
        return std::min(classes, lines);
    }
    if (slots > 0) {
        // Large group g takes the classes from 4Mg + 1, small ones one each
        // from 4MJ + 1: those that reach a line are written.
        const std::int64_t m = small_groups_a_slot(lines, slots);
        return std::min(slots, (lines + 4 * m - 1) / (4 * m)) +
               std::max<std::int64_t>(0, std::min(5 * m * slots, lines) - 4 * m * slots);
    }
    return lines > 0 ? 1 : 0;
}

namespace {

// The stride classes first..last (1-based) of `classes`, the lines c,
// c + classes, ... each, as one group; returns the number of lines written.
std::int64_t write_classes(const std::vector<std::string_view>& lines, std::int64_t first,
                           std::int64_t last, std::int64_t classes, GroupWriter& out) {
    const auto total = static_cast<std::int64_t>(lines.size());
    std::int64_t written = 0;
    for (std::int64_t c = first; c <= last; ++c) {
        for (std::int64_t i = c; i <= total; i += classes) {
            out.line(lines[static_cast<std::size_t>(i - 1)]);
            written += 1;
        }
    }
    out.end_group();
    return written;
}

// The classes J + 1 to 2J of 2J, class after class, cut into groups of a
// 2J-th of what is left each, down to single lines.
void write_queue(const std::vector<std::string_view>& lines, std::int64_t slots, std::int64_t left,
                 GroupWriter& queue) {
    const std::int64_t classes = 2 * slots;
    const auto total = static_cast<std::int64_t>(lines.size());
    std::int64_t in_group = 0;
    std::int64_t group_size = 0;
    for (std::int64_t c = slots + 1; c <= classes; ++c) {
        for (std::int64_t i = c; i <= total; i += classes) {
            if (in_group == 0) {
                group_size = std::max<std::int64_t>(1, (left + classes - 1) / classes);
            }
            queue.line(lines[static_cast<std::size_t>(i - 1)]);
            left -= 1;
            if (++in_group == group_size) {
                queue.end_group();
                in_group = 0;
            }
        }
    }
    queue.end_group();
}

}  // namespace

std::optional<Pending> write_groups(const std::vector<std::string_view>& lines,
                                    const Grouping& grouping, std::FILE* out, std::FILE* queue,
                                    const std::vector<std::string>& check_lines) {
    const std::int64_t slots = grouping.slots;
    const std::int64_t per_job = grouping.per_job;
    Pending pending;
    pending.lines = static_cast<std::int64_t>(lines.size());
    const std::int64_t total = pending.lines;
    GroupWriter groups(out, GroupWriter::Kind::groups);
    const bool grouped = slots > 0 || per_job > 0 || grouping.groups > 0;
    if (grouped) {
        groups.start_groups_with(check_lines);
    }
    if (queue != nullptr && slots > 0) {
        // Half the lines in the jobs' own groups, by stride over 2J classes;
        // the other half in the queue.
        std::int64_t left = total;
        for (std::int64_t g = 1; g <= slots; ++g) {
            left -= write_classes(lines, g, g, 2 * slots, groups);
        }
        GroupWriter queued(queue, GroupWriter::Kind::queue);
        write_queue(lines, slots, left, queued);
        if (!queued.finish()) {
            return std::nullopt;
        }
        pending.queued = queued.groups();
    } else if (per_job > 0 || grouping.groups > 0) {
        const std::int64_t classes =
            per_job > 0 ? (total + per_job - 1) / per_job : grouping.groups;
        for (std::int64_t g = 1; g <= std::min(classes, total); ++g) {
            write_classes(lines, g, g, classes, groups);
        }
    } else if (slots > 0) {
        const std::int64_t m = small_groups_a_slot(total, slots);
        const std::int64_t classes = 5 * m * slots;
        for (std::int64_t g = 0; g < slots; ++g) {
            write_classes(lines, 4 * m * g + 1, 4 * m * (g + 1), classes, groups);
        }
        for (std::int64_t c = 4 * m * slots + 1; c <= classes; ++c) {
            write_classes(lines, c, c, classes, groups);
        }
    } else {
        // One line each, no group: the lines as they are.
        for (const std::string& line : lines.empty() ? std::vector<std::string>() : check_lines) {
            groups.line(line);
        }
        for (const std::string_view line : lines) {
            groups.line(line);
        }
    }
    if (!groups.finish()) {
        return std::nullopt;
    }
    pending.groups = groups.groups();
    return pending;
}

}  // namespace sudoku::results
