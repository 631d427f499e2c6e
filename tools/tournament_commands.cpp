// Tool commands of the tournament engine: its move on a folder and its bench.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "driver/exchange.h"
#include "engine/classic_move.h"
#include "engine/tournament_engine.h"
#include "platform/platform.h"
#include "tools/bench.h"
#include "tools/tool_support.h"
#include "tournament/network.h"
#include "tournament/params.h"

namespace pentad {
namespace {

std::string cellList(const Thought &t) {
    std::string text;
    for (int i = 0; i < t.lineLength; ++i) {
        if (i) text += ',';
        text += std::to_string(t.line[size_t(i)]);
    }
    return text;
}

// ,"lines":[{"move":..,"value":..,"win":..,"line":[..]},...] when the search valued several
// moves, else nothing.
std::string linesJson(const Thought &t) {
    if (t.lineCount == 0) return {};
    std::string text = ",\"lines\":[";
    for (int k = 0; k < t.lineCount; ++k) {
        const ThoughtLine &l = t.lines[size_t(k)];
        text += k ? ",{" : "{";
        text += "\"move\":" + std::to_string(l.move) + ",\"value\":" + std::to_string(l.value) +
                ",\"win\":" + std::to_string(l.winIn) + ",\"line\":[";
        for (int i = 0; i < l.lineLength; ++i) {
            if (i) text += ',';
            text += std::to_string(l.line[size_t(i)]);
        }
        text += "]}";
    }
    return text + "]";
}

struct PrintingIterations : ThinkObserver {
    void progress(const Thought &t) override {
        std::printf("{\"depth\":%d,\"selDepth\":%d,\"value\":%d,\"nodes\":%lld,\"ms\":%lld,"
                    "\"line\":[%s]%s}\n",
                    t.depth, t.selDepth, t.value, (long long)t.nodes, (long long)t.ms,
                    cellList(t).c_str(), linesJson(t).c_str());
    }
};

// The engine's stones of a 20 x 20 position whose side to move follows from the stone
// counts, on a board of `size`: another size gets the stones moved so that the box around
// them sits in the middle; false when they do not fit.
bool positionOf(const PositionInput &in, Position &p, int size = BoardSize) {
    const char own = stoneCount(in) % 2 == 0 ? 'X' : 'O';
    int left = BoardSize, right = -1, top = BoardSize, bottom = -1;
    for (int c = 0; c < CellCount; ++c)
        if (in.board[size_t(c)] != '-') {
            left = std::min(left, c % BoardSize), right = std::max(right, c % BoardSize);
            top = std::min(top, c / BoardSize), bottom = std::max(bottom, c / BoardSize);
        }
    if (right - left >= size || bottom - top >= size) return false;
    const int dx = size == BoardSize || right < 0 ? 0 : (size - 1 - right - left) / 2,
              dy = size == BoardSize || right < 0 ? 0 : (size - 1 - bottom - top) / 2;
    p.fill(Stone::None);
    for (int c = 0; c < CellCount; ++c)
        if (in.board[size_t(c)] != '-')
            p[size_t((c / BoardSize + dy) * size + c % BoardSize + dx)] =
                in.board[size_t(c)] == own ? Stone::Own : Stone::Opponent;
    return true;
}

} // namespace

bool useNetworkOption(const Options &options) {
    const char *file = options.value("--network");
    if (!file) return true;
    std::string error;
    if (std::string_view(file) == "embedded" ? tournament::useEmbeddedNetwork(error)
                                             : tournament::loadNetworkFile(file, error))
        return true;
    std::fprintf(stderr, "pentad-tools: %s\n", error.c_str());
    return false;
}

int tournamentSearchCommand(const char *dir, const Options &options) {
    if (!useNetworkOption(options)) return 1;
    long long depth = 0, nodes = 0, ms = -1, multiPv = 1, threads = 1;
    if (!options.number("--depth", depth) || !options.number("--nodes", nodes) ||
        !options.number("--ms", ms) || !options.number("--multipv", multiPv) ||
        !options.number("--threads", threads))
        return 2;
    if (threads < 1 || threads > 64) {
        std::fputs("pentad-tools: --threads must lie in 1..64\n", stderr);
        return 2;
    }
    if (multiPv < 1 || multiPv > MaxThoughtLines) {
        std::fprintf(stderr, "pentad-tools: --multipv must lie in 1..%d\n", MaxThoughtLines);
        return 2;
    }
    PositionInput in;
    std::string error, note;
    if (!readExchangeFiles(dir, in, error)) {
        std::fputs(error.c_str(), stderr);
        return 1;
    }
    normaliseColours(in);
    if (stoneCount(in) == CellCount) {
        std::fputs("pentad-tools: the board has no empty cell\n", stderr);
        return 1;
    }
    std::unique_ptr<Engine> engine = makeTournamentEngine();
    engine->setThreads(int(threads));
    if (!engine->newGame(GameRules{}, error) || !engine->ready(error, note)) {
        std::fprintf(stderr, "pentad-tools: %s\n", error.c_str());
        return 1;
    }
    Position position;
    positionOf(in, position);
    engine->setPosition(position);
    ThinkLimits limits;
    limits.clockOrigin = processClockMs();
    limits.maxDepth = int(depth);
    limits.maxNodes = nodes;
    limits.multiPv = int(multiPv);
    // A turn limit alone: no new iteration after 60 % of it, by default half a second.
    limits.matchMs = 0;
    limits.turnMs = (ms >= 0 ? ms : 1000) + SafetyMs;
    PrintingIterations observer;
    const Thought t = engine->think(limits, &observer);
    std::printf(
        "{\"move\":%d,\"col\":%d,\"row\":%d,\"value\":%d,\"win\":%d,\"depth\":%d,"
        "\"selDepth\":%d,\"nodes\":%lld,\"ms\":%lld,\"decidedBy\":\"%s\",\"line\":[%s]%s}\n",
        t.move, t.move % BoardSize, t.move / BoardSize, t.value, t.winIn, t.depth, t.selDepth,
        (long long)t.nodes, (long long)(processClockMs() - limits.clockOrigin), t.decidedBy,
        cellList(t).c_str(), linesJson(t).c_str());
    return 0;
}

BenchResult runTournamentBench(int depth, bool print, const GameRules &rules, int threads) {
    BenchResult result;
    std::unique_ptr<Engine> engine = makeTournamentEngine();
    engine->setThreads(threads);
    engine->setMemory(TournamentBaseMemory + (16ll << 20)); // a 16 MB table
    std::string error, note;
    for (int i = 0; i < benchPositionCount(); ++i) {
        Position position;
        if (!positionOf(benchInput(i), position, rules.size)) continue;
        if (!engine->newGame(rules, error) || !engine->ready(error, note)) {
            std::fprintf(stderr, "pentad-tools: %s\n", error.c_str());
            return result;
        }
        engine->setPosition(position);
        ThinkLimits limits;
        limits.maxDepth = depth;
        const int64_t start = processClockMs();
        limits.clockOrigin = start;
        const Thought t = engine->think(limits, nullptr);
        const int64_t ms = processClockMs() - start;
        result.nodes += t.nodes;
        result.ms += ms;
        if (print)
            std::printf("%2d  %2d stones  nodes %9lld  %6lld ms  move %d  depth %d value %d\n",
                        i + 1, stoneCount(benchInput(i)), (long long)t.nodes, (long long)ms, t.move,
                        t.depth, t.value);
    }
    return result;
}

} // namespace pentad

namespace pentad {

// The tournament engine's named search constants, one a line: name, value, low, high, step.
int commandParams(int, char **) {
    for (const tournament::ParamSpec &s : tournament::paramSpecs())
        std::printf("%s %d %d %d %d\n", s.name, tournament::searchParams().*s.field, s.low, s.high,
                    s.step);
    return 0;
}

} // namespace pentad
