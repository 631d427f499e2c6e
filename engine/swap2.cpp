#include "engine/swap2.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/platform.h"

namespace pentad {
namespace {

// Openings to choose from: white's stone and black's second as steps (column, row) from
// black's first stone, which stands at the centre. They are the ten nearest to balance of 60
// shapes within three cells, each searched 150,000 nodes on 15 x 15.
constexpr std::array<std::array<int, 4>, 10> Shapes = {{{-1, 2, -3, 1},
                                                        {-1, 1, 3, 1},
                                                        {-1, 2, 3, 3},
                                                        {0, 1, -2, 1},
                                                        {1, 1, 2, 2},
                                                        {2, 2, -2, 3},
                                                        {-1, 1, -2, 2},
                                                        {-1, 2, 1, 3},
                                                        {2, 0, 2, 1},
                                                        {2, 0, -3, 0}}};

// Short searches that share one move's time: each gets an equal share of what is left.
class Searches {
public:
    Searches(Engine &engine, const ThinkLimits &limits, int count)
        : engine_(engine), limits_(limits), left_(count) {
        const int budget = moveBudget(limits.turnMs, limits.matchMs, limits.timeLeft, 0);
        deadline_ = limits.clockOrigin + budget;
    }

    // The engine's value and move for the side to move after `stones` (black first); the
    // engine's position is left as it was.
    Thought run(const std::vector<int> &stones) {
        const Position saved = engine_.position();
        engine_.setPosition(positionOf(stones, stones.size() % 2 == 0));
        ThinkLimits limits = limits_;
        if (limits.maxNodes == 0 && limits.maxDepth == 0) {
            limits.clockOrigin = processClockMs();
            limits.maxMoveMs = std::max<int64_t>(0, (deadline_ - limits.clockOrigin) / left_);
        }
        left_ = std::max(1, left_ - 1);
        Thought t = engine_.think(limits, nullptr);
        engine_.setPosition(saved);
        return t;
    }

    // The stones as the engine sees them when it plays black (or white).
    static Position positionOf(const std::vector<int> &stones, bool black) {
        Position p{};
        for (size_t i = 0; i < stones.size(); ++i)
            p[size_t(stones[i])] = (i % 2 == 0) == black ? Stone::Own : Stone::Opponent;
        return p;
    }

private:
    Engine &engine_;
    ThinkLimits limits_;
    int left_;
    int64_t deadline_ = 0;
};

} // namespace

Swap2Answer answerSwap2(Engine &engine, const std::vector<int> &stones, const ThinkLimits &limits) {
    const int size = engine.rules().size;
    auto text = [size](int cell) {
        return std::to_string(cell % size) + "," + std::to_string(cell / size);
    };
    Swap2Answer answer;
    std::vector<int> played = stones;
    bool black = true; // the colour the engine will most likely play
    if (stones.empty()) {
        // The opening whose best white reply leaves the value nearest 0.
        Searches searches(engine, limits, int(Shapes.size()));
        const int c = (size - 1) / 2;
        int bestValue = 0;
        for (const auto &s : Shapes) {
            const std::vector<int> cells = {c * size + c, (c + s[1]) * size + c + s[0],
                                            (c + s[3]) * size + c + s[2]};
            const Thought t = searches.run(cells);
            if (answer.cells.empty() || std::abs(t.value) < std::abs(bestValue)) {
                answer.cells = cells;
                bestValue = t.value;
            }
        }
        played = answer.cells;
        answer.summary = "swap2: three stones, value " + std::to_string(bestValue) + " for white";
    } else if (stones.size() == 3) {
        Searches searches(engine, limits, 2);
        const Thought t = searches.run(stones);
        answer.summary = "swap2: value " + std::to_string(t.value) + " for white, ";
        if (t.value < -Swap2Balance) {
            answer.swap = true;
            answer.summary += "takes black";
        } else if (t.value > Swap2Balance) {
            answer.cells = {t.move};
            black = false;
            answer.summary += "plays white";
        } else {
            // Balanced: white's best stone and black's best answer to it keep it so.
            played.push_back(t.move);
            const Thought reply = searches.run(played);
            played.pop_back();
            answer.cells = {t.move, reply.move};
            black = false;
            answer.summary += "adds two stones and leaves the colour to the opener";
        }
    } else {
        Searches searches(engine, limits, 1);
        const Thought t = searches.run(stones);
        answer.summary = "swap2: value " + std::to_string(t.value) + " for white, ";
        if (t.value < 0) {
            answer.swap = true;
            answer.summary += "takes black";
        } else {
            answer.cells = {t.move};
            black = false;
            answer.summary += "plays white";
        }
    }
    if (!stones.empty()) played.insert(played.end(), answer.cells.begin(), answer.cells.end());
    engine.setPosition(Searches::positionOf(played, black));
    for (int cell : answer.cells) {
        answer.summary += ' ';
        answer.summary += text(cell);
    }
    return answer;
}

} // namespace pentad
