// The tournament engine's pattern vocabulary: what a stone of one colour would make on one
// line through a cell (the line pattern), what the four lines of a cell make together (the
// cell pattern), and the tables that map line keys to both. Built once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pentad::tournament {

/// Stone colours on the pattern board; a wall is a cell off the board.
enum Colour : uint8_t { Black = 0, White = 1 };
constexpr Colour other(Colour c) { return Colour(c ^ 1); }
enum CellValue : uint8_t { Empty = 0, BlackStone = 1, WhiteStone = 2, Wall = 3 };
constexpr CellValue stoneOf(Colour c) { return CellValue(c + 1); }

/// The line pattern a stone would make on one line, weakest first. Each rung is the best
/// rung one more own stone on that line reaches: a three (F3) makes an open four, a closed
/// three (B3) only a four. F3S and F2A/F2B have more than one way up.
enum LinePattern : uint8_t {
    Dead, ///< no five can pass through the cell on this line
    B1,
    F1,
    B2,
    F2,
    F2A,
    F2B,
    B3,
    F3,
    F3S,
    B4, ///< one five point
    F4, ///< two or more five points
    F5, ///< five or more in a row
    LinePatternCount
};

/// The cell pattern: the four line patterns of one colour at a cell taken together,
/// weakest first.
enum CellPattern : uint8_t {
    None,
    Flex2,       ///< an open two
    Block3,      ///< a closed three
    Flex2x2,     ///< two open twos
    Block3Plus,  ///< a closed three with another three or two
    Flex3,       ///< an open three
    Flex3Plus,   ///< an open three with a closed three or an open two
    Flex3x2,     ///< two open threes
    Block4,      ///< a four
    Block4Plus,  ///< a four with a closed three or an open two
    Block4Flex3, ///< a four and an open three
    Flex4,       ///< an open four, or two fours
    Five,        ///< a five
    CellPatternCount
};

/// What makes a five: five or more in a row (free-style), or exactly five (standard), where
/// an overline is no five, and no four or three on the way to one.
enum class FiveRule : uint8_t { Freestyle = 0, Standard = 1 };

/// Line key: the ten cells around a cell on one line, two bits each (CellValue), the nearest
/// first on each side:
///   bits  0-7: offsets -4, -3, -2, -1    bits 8-15: offsets +1, +2, +3, +4
///   bits 16-17: offset -5                bits 18-19: offset +5
/// Free-style needs only the low 16 bits: the cells five away matter only to whether a five
/// is exact.
constexpr int LineKeyCount = 1 << 20;
constexpr int FreestyleKeyCount = 1 << 16;
constexpr int keyShift(int offset) {
    return offset == -5 ? 16 : offset == 5 ? 18 : offset < 0 ? 2 * (offset + 4) : 2 * (offset + 3);
}

/// Four line patterns of one colour packed four bits each, direction d at bits 4d..4d+3.
using PatternKey = uint16_t;

/// Unordered combinations of four line patterns: the index of every per-cell table.
constexpr int ComboCount = 1820; // multisets of 4 out of 13

/// What the four line patterns of a cell make, whatever the rule.
struct PatternTables {
    std::array<uint16_t, 1 << 16> combo;                          ///< [pattern key] -> combination
    std::array<uint8_t, 1 << 16> cell;                            ///< [pattern key] -> CellPattern
    std::array<std::array<uint8_t, 4>, ComboCount> comboPatterns; ///< sorted, weakest first
};

/// The line patterns of one rule, indexed by a line key masked with keyMask.
struct LineTables {
    uint32_t keyMask = 0;
    int reach = 4;                            ///< cells each way a line key must hold
    std::array<std::vector<uint8_t>, 2> line; ///< [colour][line key]
    std::vector<uint8_t> lineBoth;            ///< black's line pattern | white's << 4
};

/// Built on first use (thread-safe).
const PatternTables &patternTables();
/// Built on first use (thread-safe), from the rules above by recursion over line keys.
const LineTables &lineTables(FiveRule rule);

/// The cell pattern of four line patterns.
CellPattern combineLines(const std::array<uint8_t, 4> &lines);

} // namespace pentad::tournament
