// The swap2 opening, decided by the engine's own short searches: with no stones it places
// three (black, white, black) that leave the game balanced; on three stones it takes black
// when black stands better, plays white's move when white does, and otherwise adds a white
// and a black stone that keep the balance, leaving the choice of colour to the opener; on five
// stones it takes the better colour.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace pentad {

struct Swap2Answer {
    std::vector<int> cells; ///< stones placed, in play order (the move when there is one)
    bool swap = false;      ///< takes the colour that does not move next
    std::string summary;    ///< what the searches found, for a MESSAGE line
};

/// Values within this of 0 (the engine's units, for the side to move) count as balanced.
constexpr int Swap2Balance = 150;

/// The answer for `stones` (0, 3 or 5 cells in play order, black first, empty and distinct)
/// within the limits of one move. The engine's position afterwards holds the stones and the
/// answer's, its own colour the one it will most likely play: a manager sends the whole board
/// again before the game goes on.
Swap2Answer answerSwap2(Engine &engine, const std::vector<int> &stones, const ThinkLimits &limits);

} // namespace pentad
