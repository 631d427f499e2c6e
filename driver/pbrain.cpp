#include "driver/pbrain.h"

#include "driver/line_input.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/engine_state.h"
#include "engine/classic_engine.h"
#include "engine/swap2.h"
#include "engine/tournament_engine.h"
#include "engine/version.h"
#include "platform/platform.h"

namespace pentad {
namespace {

constexpr int DefaultTurnMs = 30000; // limits when the manager sends none
constexpr int DefaultMatchMs = 180000;
constexpr size_t MaxEchoBytes = 40; ///< how much of a bad line an answer repeats
constexpr int MaxIgnoredNamed = 8;  ///< BOARD lines a MESSAGE names one by one

std::string upper(std::string s) {
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isCommand(const std::string &word) {
    static const char *const Commands[] = {"START",    "RESTART", "BEGIN", "TURN",
                                           "BOARD",    "INFO",    "END",   "ABOUT",
                                           "TAKEBACK", "YXSTOP",  "STOP",  "SWAP2BOARD"};
    for (const char *c : Commands)
        if (word == c) return true;
    return false;
}

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Parses "a,b" or "a,b,c" of decimal integers; false on anything else.
bool parseNumbers(const std::string &text, std::vector<long long> &numbers, size_t count) {
    numbers.clear();
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) {
        item = trim(item);
        if (item.empty() || item.size() > 12) return false;
        size_t used = 0;
        long long v;
        try {
            v = std::stoll(item, &used);
        } catch (...) {
            return false;
        }
        if (used != item.size()) return false;
        numbers.push_back(v);
    }
    return numbers.size() == count;
}

// What an answer repeats of a hostile line: its start only, control bytes shown as '?'.
std::string quoted(const std::string &text) {
    std::string out = text.size() <= MaxEchoBytes ? text : text.substr(0, MaxEchoBytes) + "...";
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

class Session {
public:
    Session(std::istream &in, std::ostream &out, const PbrainOptions &options)
        : in_(in), out_(out), options_(options),
          engine_(options.classic ? makeClassicEngine({options.fixedSeed, options.seed})
                                  : makeTournamentEngine()) {
        engine_->setThreads(options.threads);
    }

    int run() {
        if (options_.synchronous) {
            LineReader reader(in_);
            std::string line;
            while (reader.next(line))
                queue_.push(line);
            queue_.close();
        } else {
            // The input has its own thread, so END and a stop request are seen while the
            // engine thinks; the search itself stays on this thread. Untied, so reading
            // never flushes the output from the reader thread.
            in_.tie(nullptr);
            std::thread reader([this] { readInput(); });
            reader.detach();
        }
        std::string line;
        int64_t arrival = 0;
        while (queue_.pop(line, arrival)) {
            if (!handle(line, arrival)) break;
            queue_.answered();
            if (ponderNext_) ponder();
        }
        if (!options_.synchronous) finish();
        out_.flush();
        return 0;
    }

private:
    // The reader thread. END with nothing else pending ends the process at once; otherwise
    // END and the end of input stop the search under way, so what is queued is answered
    // at once and the session ends within moments.
    void readInput() {
        LineReader reader(in_);
        std::string line;
        while (reader.next(line)) {
            const std::string t = trim(line);
            const std::string command = upper(t.substr(0, t.find_first_of(" \t")));
            if (command == "YXSTOP" || command == "STOP") {
                if (thinking_) Engine::stop();
                continue;
            }
            if (command == "END") {
                ending_ = true;
                Engine::stop();
                if (queue_.idle()) finish();
            }
            queue_.push(line);
            // Whatever comes ends the thinking on the opponent's time: it is answered at once.
            if (pondering_) Engine::stop();
        }
        ending_ = true;
        Engine::stop();
        queue_.close();
    }

    [[noreturn]] void finish() {
        std::lock_guard<std::mutex> lock(outputMutex_);
        out_.flush();
        std::_Exit(0);
    }

    void reply(const std::string &text) {
        std::lock_guard<std::mutex> lock(outputMutex_);
        out_ << text << '\n';
        out_.flush();
    }

    // Whether the engine can play: its tables, its memory and the manager's memory limit.
    bool ready() {
        std::string error, note;
        const bool ok = engine_->ready(error, note);
        if (!note.empty()) reply("MESSAGE " + note);
        if (!ok) reply("ERROR " + error);
        return ok;
    }

    int size() const { return engine_->rules().size; }
    bool onBoard(long long x, long long y) const {
        return x >= 0 && x < size() && y >= 0 && y < size();
    }
    Stone at(long long x, long long y) const { return engine_->position()[size_t(y * size() + x)]; }
    int emptyCells() const {
        const Position &p = engine_->position();
        return int(std::count(p.begin(), p.begin() + engine_->cells(), Stone::None));
    }

    // Returns false for END.
    bool handle(const std::string &raw, int64_t arrival) {
        std::string line = trim(raw);
        if (line.empty()) return true;
        size_t space = line.find_first_of(" \t");
        std::string command = upper(line.substr(0, space));
        std::string rest = space == std::string::npos ? "" : trim(line.substr(space));
        if (command == "END") return false;
        if (command == "YXSTOP" || command == "STOP") return true; // nothing to stop
        if (command == "ABOUT") {
            reply(std::string("name=\"Pentad\", version=\"") + engineVersion() +
                  "\", author=\"Pentad developers\", country=\"Unknown\"");
        } else if (command == "START") {
            std::vector<long long> n;
            if (!parseNumbers(rest, n, 1))
                reply("ERROR START needs the board size");
            else if (ready() && newGame(int(std::clamp<long long>(n[0], 0, 1000))))
                reply("OK");
        } else if (command == "RESTART") {
            if (newGame(size()) && ready()) reply("OK");
        } else if (command == "INFO") {
            info(rest);
        } else if (command == "BEGIN") {
            if (emptyCells() != engine_->cells())
                reply("ERROR BEGIN on a board that already holds stones");
            else
                play(arrival);
        } else if (command == "TURN") {
            std::vector<long long> n;
            if (!parseNumbers(rest, n, 2) || !onBoard(n[0], n[1]))
                reply("ERROR TURN needs x,y on the board, got '" + quoted(rest) + "'");
            else if (at(n[0], n[1]) != Stone::None)
                reply("ERROR TURN " + quoted(rest) + " is on an occupied cell");
            else {
                engine_->play(int(n[1] * size() + n[0]), Stone::Opponent);
                play(arrival);
            }
        } else if (command == "BOARD") {
            return readBoard();
        } else if (command == "SWAP2BOARD") {
            return readSwap2Board();
        } else if (command == "TAKEBACK") {
            std::vector<long long> n;
            if (!parseNumbers(rest, n, 2) || !onBoard(n[0], n[1]))
                reply("ERROR TAKEBACK needs x,y on the board");
            else if (at(n[0], n[1]) == Stone::None)
                reply("ERROR TAKEBACK " + quoted(rest) + " names an empty cell");
            else {
                engine_->takeBack(int(n[1] * size() + n[0]));
                reply("OK");
            }
        } else if (command == "DONE") {
            reply("ERROR DONE without BOARD");
        } else {
            reply("UNKNOWN " + quoted(command));
        }
        return true;
    }

    std::string cellText(int c) const {
        return std::to_string(c % size()) + "," + std::to_string(c / size());
    }

    // After every iteration: the plain progress line, and the realtime form analysis GUIs
    // read, flushed as they come.
    struct Progress : ThinkObserver {
        Session &session;
        explicit Progress(Session &s) : session(s) {}
        void progress(const Thought &t) override {
            session.reply("MESSAGE " + t.summary);
            if (t.lineLength >= 1)
                session.reply("MESSAGE REALTIME BEST " + session.cellText(t.line[0]));
        }
    };

    // Whose five the board holds, if any: managers judge the game, the engine just says so.
    // Under the standard rule only a run of exactly five counts.
    const char *fiveOnBoard() const {
        const Position &board = engine_->position();
        const int n = size();
        const bool exact = engine_->rules().rule == Rule::Standard;
        auto stoneAt = [&](int r, int col) {
            return r < 0 || r >= n || col < 0 || col >= n ? Stone::None
                                                          : board[size_t(r * n + col)];
        };
        for (int c = 0; c < n * n; ++c) {
            const Stone s = board[size_t(c)];
            if (s == Stone::None) continue;
            for (int d = 0; d < DirectionCount; ++d) {
                const int dr = RowStep[size_t(d)], dc = ColumnStep[size_t(d)];
                // Count each run once, from its first stone.
                if (stoneAt(c / n - dr, c % n - dc) == s) continue;
                int run = 1;
                while (stoneAt(c / n + run * dr, c % n + run * dc) == s)
                    ++run;
                if (exact ? run == 5 : run >= 5)
                    return s == Stone::Own ? "this engine" : "the opponent";
            }
        }
        return nullptr;
    }

    // A new game on a board of `size`, under the rule the manager has named, if any.
    bool newGame(int size) {
        timeLeft_ = NoTimeLeft;
        std::string error;
        if (engine_->newGame(GameRules{size, supportedRule().value_or(Rule::Freestyle)}, error))
            return true;
        reply("ERROR " + error);
        return false;
    }

    // INFO rule's bits: 1 exactly five, 2 continuous games (nothing to do), 4 renju, 8 caro.
    std::optional<Rule> supportedRule() const {
        if (ruleBits_ & ~3LL) return std::nullopt;
        return ruleBits_ & 1 ? Rule::Standard : Rule::Freestyle;
    }

    // The rule INFO named, in force for the move asked for; false (answered ERROR) when the
    // engine cannot play it. The stones stay when the rule changes mid-game.
    bool ruleInForce() {
        const std::optional<Rule> rule = supportedRule();
        if (!rule) {
            const char *name = ruleBits_ & 4 ? " (renju)" : ruleBits_ & 8 ? " (caro)" : "";
            reply("ERROR INFO rule " + std::to_string(ruleBits_) + name +
                  " is not supported: 0 (five or more wins) and 1 (exactly five wins) are");
            return false;
        }
        std::string error;
        if (switchRule(*rule, error)) return true;
        reply("ERROR " + error);
        return false;
    }

    // The game under way goes on under `rule`, its stones kept; false with the reason when
    // the engine cannot play it.
    bool switchRule(Rule rule, std::string &error) {
        if (rule == engine_->rules().rule) return true;
        const Position stones = engine_->position();
        if (!engine_->newGame(GameRules{size(), rule}, error)) return false;
        engine_->setPosition(stones);
        return true;
    }

    void info(const std::string &rest) {
        size_t space = rest.find_first_of(" \t");
        std::string key = upper(rest.substr(0, space)),
                    value = space == std::string::npos ? "" : trim(rest.substr(space));
        std::vector<long long> n;
        bool number = parseNumbers(value, n, 1);
        if (key == "TIMEOUT_TURN" && number)
            timeoutTurn_ = n[0];
        else if (key == "TIMEOUT_MATCH" && number)
            timeoutMatch_ = n[0];
        else if (key == "TIME_LEFT" && number)
            timeLeft_ = n[0];
        else if (key == "MAX_MEMORY" && number)
            engine_->setMemory(n[0]);
        else if (key == "MAX_NODE" && number)
            maxNodes_ = std::max<long long>(n[0], 0);
        else if (key == "THREAD_NUM" && number)
            engine_->setThreads(int(std::clamp<long long>(n[0], 1, 64)));
        else if (key == "PONDERING" && number)
            ponderOn_ = n[0] != 0;
        else if (key == "MAX_DEPTH" && number)
            maxDepth_ = std::max<long long>(n[0], 0);
        else if (key == "RULE" && number) {
            ruleBits_ = n[0];
            // Now, not on the next move's clock: a new rule may have tables to build. What
            // cannot be played is answered at the move request.
            std::string error;
            if (const std::optional<Rule> rule = supportedRule()) switchRule(*rule, error);
        }
        // game_type and folder change nothing.
    }

    // BOARD: x,y,f lines until DONE, answered by exactly one line: the move. Lines that
    // cannot be used (malformed, off the board, a repeated cell, field 3) are left out and
    // named in a MESSAGE before the move. A protocol command ends the BOARD unfinished: it
    // answers ERROR, the previous board stays, and the command is handled.
    bool readBoard() {
        Position fresh{};
        std::string line, ignored;
        int ignoredCount = 0;
        int64_t arrival = 0;
        auto ignore = [&](const std::string &t, const char *why) {
            if (++ignoredCount <= MaxIgnoredNamed) ignored += " '" + quoted(t) + "' (" + why + ")";
        };
        while (queue_.pop(line, arrival)) {
            std::string t = trim(line);
            if (t.empty()) continue;
            const std::string command = upper(t.substr(0, t.find_first_of(" \t")));
            if (command == "DONE") {
                if (ignoredCount > 0)
                    reply("MESSAGE BOARD lines ignored: " + std::to_string(ignoredCount) + ignored);
                engine_->setPosition(fresh);
                play(arrival);
                return true;
            }
            if (isCommand(command)) {
                reply("ERROR BOARD ended without DONE; the position is unchanged");
                return handle(t, arrival);
            }
            std::vector<long long> n;
            if (!parseNumbers(t, n, 3) || !onBoard(n[0], n[1]) || n[2] < 1 || n[2] > 3)
                ignore(t, "not x,y,1 or x,y,2");
            else if (n[2] == 3)
                ignore(t, "field 3 of continuous games");
            else if (fresh[size_t(n[1] * size() + n[0])] != Stone::None)
                ignore(t, "cell already given");
            else
                fresh[size_t(n[1] * size() + n[0])] = Stone(n[2]);
        }
        reply("ERROR BOARD ended without DONE; the position is unchanged");
        return true;
    }

    // SWAP2BOARD: x,y lines in play order (black first) until DONE, 0, 3 or 5 of them,
    // answered by one line: three stones, SWAP (the engine takes the colour that does not
    // move next), one move, or two stones. A bad line or count answers ERROR and changes
    // nothing; a command inside ends it as inside a BOARD.
    bool readSwap2Board() {
        std::vector<int> stones;
        std::string line, bad;
        int64_t arrival = 0;
        while (queue_.pop(line, arrival)) {
            std::string t = trim(line);
            if (t.empty()) continue;
            const std::string command = upper(t.substr(0, t.find_first_of(" \t")));
            if (command == "DONE") {
                if (!bad.empty())
                    reply("ERROR SWAP2BOARD line '" + quoted(bad) +
                          "' is not a free x,y on the board");
                else if (stones.size() != 0 && stones.size() != 3 && stones.size() != 5)
                    reply("ERROR SWAP2BOARD takes 0, 3 or 5 stones, got " +
                          std::to_string(stones.size()));
                else
                    swap2(stones, arrival);
                return true;
            }
            if (isCommand(command)) {
                reply("ERROR SWAP2BOARD ended without DONE; the position is unchanged");
                return handle(t, arrival);
            }
            std::vector<long long> n;
            const int cell =
                parseNumbers(t, n, 2) && onBoard(n[0], n[1]) ? int(n[1] * size() + n[0]) : -1;
            if (cell < 0 || std::find(stones.begin(), stones.end(), cell) != stones.end()) {
                if (bad.empty()) bad = t;
            } else {
                stones.push_back(cell);
            }
        }
        reply("ERROR SWAP2BOARD ended without DONE; the position is unchanged");
        return true;
    }

    void swap2(const std::vector<int> &stones, int64_t arrival) {
        if (!ruleInForce() || !ready()) return;
        if (!ending_) Engine::clearStop();
        thinking_ = true;
        struct Done {
            std::atomic<bool> &flag;
            ~Done() { flag = false; }
        } done{thinking_};
        const Swap2Answer answer = answerSwap2(*engine_, stones, limitsFrom(arrival));
        reply("MESSAGE " + answer.summary);
        std::string text = answer.swap ? "SWAP" : "";
        for (int cell : answer.cells) {
            if (!text.empty()) text += ' ';
            text += cellText(cell);
        }
        reply(text);
    }

    ThinkLimits limitsFrom(int64_t arrival) const {
        ThinkLimits limits;
        limits.clockOrigin = arrival;
        limits.turnMs = timeoutTurn_;
        limits.matchMs = timeoutMatch_;
        limits.timeLeft = timeLeft_;
        limits.maxMoveMs = options_.maxMoveMs;
        limits.maxNodes = maxNodes_;
        limits.maxDepth = int(std::clamp<int64_t>(maxDepth_, 0, 1000));
        return limits;
    }

    void play(int64_t arrival) {
        if (!ruleInForce() || !ready()) return;
        // A stop request belongs to the move it interrupts; once input has ended every
        // request is answered at once.
        if (!ending_) Engine::clearStop();
        thinking_ = true;
        struct Done {
            std::atomic<bool> &flag;
            ~Done() { flag = false; }
        } done{thinking_};
        if (emptyCells() == 0) {
            reply("ERROR the board is full");
            return;
        }
        if (const char *who = fiveOnBoard())
            reply(std::string("MESSAGE the board already holds a five of ") + who +
                  "; playing on with a legal move");
        Progress progress(*this);
        const Thought answer = engine_->think(limitsFrom(arrival), &progress);
        reply("MESSAGE " + answer.summary);
        reply(cellText(answer.move));
        engine_->afterAnswer();
        // Node and depth limits ask for play that replays the same: no thinking between moves.
        ponderNext_ = ponderOn_ && maxNodes_ == 0 && maxDepth_ == 0 && !options_.synchronous;
    }

    // INFO pondering 1: after its move the engine thinks on the opponent's time, as the
    // opponent, until the next line arrives (the reader thread stops it at once). What it
    // finds stays in the transposition table for its own next move; the position is as before.
    void ponder() {
        ponderNext_ = false;
        if (ending_ || emptyCells() == 0 || fiveOnBoard()) return;
        Engine::clearStop();
        pondering_ = true;
        if (!queue_.empty()) {
            pondering_ = false;
            return;
        }
        const Position mine = engine_->position();
        Position theirs = mine;
        for (Stone &c : theirs)
            c = c == Stone::Own ? Stone::Opponent : c == Stone::Opponent ? Stone::Own : c;
        engine_->setPosition(theirs);
        ThinkLimits limits;
        limits.clockOrigin = processClockMs();
        limits.turnMs = -1; // no limit: it ends when a line arrives
        limits.matchMs = 0;
        engine_->think(limits, nullptr);
        engine_->setPosition(mine);
        pondering_ = false;
    }

    std::istream &in_;
    std::ostream &out_;
    PbrainOptions options_;
    std::unique_ptr<Engine> engine_;
    LineQueue queue_;
    std::mutex outputMutex_;
    std::atomic<bool> thinking_{false}, ending_{false}, pondering_{false};
    bool ponderOn_ = false, ponderNext_ = false; ///< INFO pondering; think after this answer
    int64_t timeoutTurn_ = DefaultTurnMs, timeoutMatch_ = DefaultMatchMs, timeLeft_ = NoTimeLeft,
            maxNodes_ = 0, maxDepth_ = 0, ruleBits_ = 0;
};

} // namespace

int runPbrain(std::istream &in, std::ostream &out, const PbrainOptions &options) {
    return Session(in, out, options).run();
}

} // namespace pentad
