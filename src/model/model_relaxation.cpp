#include "model/model_relaxation.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace lumivex::detail {

namespace {

// Every non-empty cell's exposure becomes after(exposure), computed once for each run of equal
// cells; a cell that empties loses its samples too. Returns the number of empty cells.
template <typename TAfter>
std::int64_t ApplyToRuns(std::int32_t* exposure, std::int32_t* samples, std::int64_t count, const TAfter& after)
{
    std::int64_t empty = 0;
    std::int32_t lastIn = 0, lastOut = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int32_t x = exposure[i];
        if (x == 0) {
            ++empty;
            continue;
        }
        if (x != lastIn) {
            lastIn = x;
            lastOut = after(x);
        }
        exposure[i] = lastOut;
        if (lastOut == 0) {
            samples[i] = 0;
            ++empty;
        }
    }
    return empty;
}

// One step: the rule of a single cell.
std::int64_t RelaxOnce(std::int32_t* exposure, std::int32_t* samples, std::int64_t count, const TCellUpdate& update)
{
    return ApplyToRuns(exposure, samples, count, [&](std::int32_t x) {
        const std::int64_t next = update.Relaxed(x, 0);
        return next > 0 ? std::int32_t(next) : 0;
    });
}

// The forest of every exposure's path to empty.
class TPathForest {
public:
    TPathForest(const TCellUpdate& update, std::size_t expected) : FUpdate(update) { FIndex.reserve(expected * 2); }

    // Adds a start and the path below it, up to where it meets a known node.
    void AddPath(std::int32_t start)
    {
        for (std::int32_t v = start; v > 0 && FIndex.find(v) == FIndex.end();) {
            FIndex.emplace(v, std::int32_t(FValues.size()));
            FValues.push_back(v);
            const std::int64_t next = FUpdate.Relaxed(v, 0);
            v = next > 0 ? std::int32_t(next) : 0;
            FNext.push_back(v);
        }
    }

    // Every node's exposure after `steps` steps.
    void Solve(std::int64_t steps)
    {
        const std::size_t n = FValues.size();
        // Parents as indices; children in one array by parent (a node's parent has a smaller value).
        std::vector<std::int32_t> parent(n, -1), childStart(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (FNext[i] > 0) {
                parent[i] = FIndex.at(FNext[i]);
                ++childStart[std::size_t(parent[i]) + 1];
            }
        for (std::size_t i = 0; i < n; ++i)
            childStart[i + 1] += childStart[i];
        std::vector<std::int32_t> children(childStart[n]), fill(childStart.begin(), childStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (parent[i] >= 0)
                children[std::size_t(fill[std::size_t(parent[i])]++)] = std::int32_t(i);
        // Down from every root (a node that empties in one step), the path so far on a stack:
        // a node at depth d (d steps to empty) is N steps below the node at depth d - N.
        FAfter.assign(n, 0);
        std::vector<std::int32_t> path;
        std::vector<std::pair<std::int32_t, std::int32_t>> stack; // node, next child to visit
        for (std::size_t root = 0; root < n; ++root) {
            if (parent[root] >= 0)
                continue;
            stack.push_back({std::int32_t(root), childStart[root]});
            path.push_back(std::int32_t(root));
            Answer(std::int32_t(root), path, steps);
            while (!stack.empty()) {
                auto& [node, next] = stack.back();
                if (next == childStart[std::size_t(node) + 1]) {
                    stack.pop_back();
                    path.pop_back();
                    continue;
                }
                const std::int32_t child = children[std::size_t(next++)];
                stack.push_back({child, childStart[std::size_t(child)]});
                path.push_back(child);
                Answer(child, path, steps);
            }
        }
    }

    std::int32_t After(std::int32_t value) const { return FAfter[std::size_t(FIndex.at(value))]; }

private:
    void Answer(std::int32_t node, const std::vector<std::int32_t>& path, std::int64_t steps)
    {
        const std::int64_t depth = std::int64_t(path.size()); // steps to empty
        FAfter[std::size_t(node)] = depth <= steps ? 0 : FValues[std::size_t(path[std::size_t(depth - steps - 1)])];
    }

    const TCellUpdate& FUpdate;
    std::unordered_map<std::int32_t, std::int32_t> FIndex;
    std::vector<std::int32_t> FValues, FNext, FAfter;
};

} // namespace

std::int64_t RelaxCells(std::int32_t* exposure, std::int32_t* samples, std::int64_t count, std::int64_t steps,
                        const TCellUpdate& update)
{
    if (steps <= 0) {
        std::int64_t empty = 0;
        for (std::int64_t i = 0; i < count; ++i)
            empty += exposure[i] == 0;
        return empty;
    }
    // One plain step first: after it every exposure sits on the curve's grid, so however many
    // distinct exposures the cells had, at most a few hundred thousand paths remain.
    const std::int64_t emptyAfterOne = RelaxOnce(exposure, samples, count, update);
    if (steps == 1 || emptyAfterOne == count)
        return emptyAfterOne;
    --steps;
    // The distinct exposures: runs of equal cells first, then sorted.
    std::vector<std::int32_t> starts;
    std::int32_t last = 0;
    for (std::int64_t i = 0; i < count; ++i)
        if (exposure[i] != 0 && exposure[i] != last)
            starts.push_back(last = exposure[i]);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    TPathForest forest(update, starts.size());
    // Highest first: a lower start is then often a node of a path already known.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        forest.AddPath(*it);
    forest.Solve(steps);
    return ApplyToRuns(exposure, samples, count, [&](std::int32_t x) { return forest.After(x); });
}

} // namespace lumivex::detail
