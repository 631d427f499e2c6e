#!/usr/bin/python3
"""The match script's other boards and openings end to end at toy sizes: a swap2 match on
15 x 15 under the standard rule plays its games to a five or a full board with no illegal or
missing answer; the referee's five is exact under that rule; balanced openings are drawn on
the board asked for."""
import os
import re
import subprocess
import sys
import tempfile

ROOT, BUILD = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(ROOT, "tools"))
from pbrain_pipe import five  # noqa: E402


def run(args):
    r = subprocess.run([sys.executable] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert r.returncode == 0, r.stdout
    return r.stdout


def main():
    pbrain = os.path.join(BUILD, "pbrain-pentad")
    out = run([os.path.join(ROOT, "tools", "pbrain_match.py"), "--a", pbrain, "--b", pbrain, "--games", "2",
               "--turn-ms", "10000", "--max-node", "2000", "--size", "15", "--rule", "1", "--swap2"])
    games = re.findall(r"^game \d+: .*\((.*)\); slowest", out, re.M)
    assert len(games) == 2 and all(g in ("five", "full board") for g in games), out

    row = [0] * 225
    for x in range(6):  # six in a row on 15 x 15
        row[3 * 15 + x] = 1
    assert five(row, 3 * 15 + 2, 1, 15) and not five(row, 3 * 15 + 2, 1, 15, exact=True)
    row[3 * 15 + 5] = 0
    assert five(row, 3 * 15 + 2, 1, 15, exact=True)

    with tempfile.TemporaryDirectory() as tmp:
        target = os.path.join(tmp, "openings.txt")
        run([os.path.join(ROOT, "tools", "balanced_openings.py"), "--size", "15", "--rule", "standard", "--count",
             "2", "--nodes", "2000", "--limit", "100000", "--pbrain", pbrain, "--out", target])
        lines = open(target).read().split("\n")[:-1]
        assert len(lines) == 2, lines
        for line in lines:
            cells = [tuple(int(v) for v in m.split(",")) for m in line.split()]
            assert 4 <= len(cells) <= 6 and all(4 <= v <= 10 for c in cells for v in c), line
    print("match script: swap2 games %s, exact fives, openings drawn on 15 x 15" % games)


if __name__ == "__main__":
    main()
