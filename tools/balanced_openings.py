#!/usr/bin/env python3
"""Draws short openings near the centre and keeps those the engine's own search calls
balanced, for paired-colour matches.

Each candidate has 4 to 6 stones in the central 7 x 7 area, laid in play order (X first);
`pentad-tools search` with no clock and a few root searches values it for the side to
move, and the opening is kept when that value lies within +-LIMIT. Writes one opening per
line, "x,y x,y ..." in play order.

With --size or --rule (other boards and the standard rule, which only the tournament engine
plays) the value is the tournament engine's: `pbrain-pentad` searches --nodes nodes, and
LIMIT is in its units.

    tools/balanced_openings.py --tools build/release/pentad-tools --count 20 --out openings.txt
    tools/balanced_openings.py --size 15 --rule standard --limit 150 --count 200 \
        --out tools/data/openings_15_standard.txt
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pbrain_pipe import PbrainEngine  # noqa: E402

N = 20


def value(tools, stones, iterations):
    with tempfile.TemporaryDirectory() as folder:
        board = ["-"] * (N * N)
        for i, c in enumerate(stones):
            board[c] = "X" if i % 2 == 0 else "O"
        with open(os.path.join(folder, "plocha.dat"), "w") as f:
            for r in range(N):
                f.write("".join(board[r * N:(r + 1) * N]) + "\n")
        with open(os.path.join(folder, "tah.dat"), "w") as f:
            f.write("X" if len(stones) % 2 == 0 else "O")
        out = subprocess.run([tools, "search", folder, "--no-clock", "--no-book",
                              "--max-iterations", str(iterations)],
                             capture_output=True, text=True, check=True).stdout
        best = None
        for line in out.splitlines():
            record = json.loads(line)
            if "iteration" in record:
                best = record["best"]
        return best


def tournament_value(engine, stones, size):
    """The tournament engine's value of the position for the side to move."""
    engine.send("BOARD")
    own = len(stones) % 2  # stones of the side to move: the same parity as the count
    for i, c in enumerate(stones):
        engine.send("%d,%d,%d" % (c % size, c // size, 1 if i % 2 == own else 2))
    engine.send("DONE")
    line, _ = engine.answer(60)
    found = None
    for m in engine.messages:
        v = re.match(r"MESSAGE depth \S+ nodes \d+ nps \d+ value (-?\d+) ", m)
        if v:
            found = int(v.group(1))
    engine.messages.clear()
    return found if line else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tools", default="build/release/pentad-tools")
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--limit", type=int, default=400)
    ap.add_argument("--iterations", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    ap.add_argument("--size", type=int, default=N)
    ap.add_argument("--rule", choices=("freestyle", "standard"), default="freestyle")
    ap.add_argument("--pbrain", default="build/release/pbrain-pentad")
    ap.add_argument("--nodes", type=int, default=50000, help="the tournament engine's nodes")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    kept = []
    size, centre = args.size, args.size // 2
    engine = None
    if (size, args.rule) != (N, "freestyle"):
        engine = PbrainEngine([args.pbrain])
        engine.send("START %d" % size)
        if engine.answer(10)[0] != "OK":
            sys.exit("balanced_openings: %s does not play %dx%d" % (args.pbrain, size, size))
        engine.send("INFO rule %d" % (1 if args.rule == "standard" else 0))
        engine.send("INFO max_node %d" % args.nodes)
    while len(kept) < args.count:
        n = rng.randint(4, 6)
        stones = []
        while len(stones) < n:
            c = (centre + rng.randint(-3, 3)) * size + centre + rng.randint(-3, 3)
            if c not in stones:
                stones.append(c)
        v = (tournament_value(engine, stones, size) if engine
             else value(args.tools, stones, args.iterations))
        if v is not None and abs(v) <= args.limit:
            kept.append(stones)
            print("kept", len(kept), v, flush=True)
    with open(args.out, "w") as f:
        for stones in kept:
            f.write(" ".join("%d,%d" % (c % size, c // size) for c in stones) + "\n")
    if engine:
        engine.close()


if __name__ == "__main__":
    main()
