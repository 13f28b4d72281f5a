#!/usr/bin/env python3
"""Time to depth over UCI: searches a set of middlegames with 1 and N threads,
each after "ucinewgame" and "isready", and prints the wall time from "go" to
"bestmove" summed over the set. Several engines are run alternately.

  scripts/uci-smpbench.py [--depth 14] [--threads 4] [--runs 5] ENGINE...

The engine writes its log and game files next to itself: run copies of
binaries that must stay untouched (with kpk-w.bit and kpk-b.bit beside them)."""
import argparse, os, subprocess, time

POSITIONS = [
    # ordinary middlegames of varied openings, none solved in milliseconds
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 12",
    "r1bqr1k1/ppp2pbp/2np1np1/4p3/2P1P3/2NP1NP1/PP3PBP/R1BQR1K1 b - - 3 9",
    "r2qkb1r/pp1n1ppp/2p1pn2/5b2/2BP4/2N1PN2/PP3PPP/R1BQ1RK1 w kq - 2 8",
    "rn1q1rk1/pbp1bppp/1p2pn2/3p4/2PP4/5NP1/PP2PPBP/RNBQ1RK1 w - - 2 8",
    "r1bq1rk1/4bppp/p1np1n2/1p2p3/4P3/1BP2N1P/PP1P1PP1/RNBQR1K1 w - - 1 10",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/1K1R3R w - - 7 13",
    "r1b2rk1/pp1nqppp/2pbpn2/3p4/2PP4/2NBPN2/PPQ2PPP/R1B2RK1 w - - 5 9",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P1B2/2P1PN2/PP1N1PPP/R2QKB1R w KQkq - 2 7",
    "r2q1rk1/pp1bbppp/2nppn2/8/3NP3/2N1B3/PPPQBPPP/R4RK1 w - - 4 10",
    "r3r1k1/pp1q1pp1/2np1n1p/2p1p3/2P1P3/2NPBNPP/PP3P2/R2Q1RK1 w - - 0 14",
    "r1b1k2r/ppq1bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w kq - 4 8",
]


class Engine:
    def __init__(self, path, threads, hash_mib=None):
        path = os.path.abspath(path)
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1,
                                  cwd=os.path.dirname(path))
        self.send("uci")
        self.wait_for("uciok")
        self.send(f"setoption name Threads value {threads}")
        if hash_mib:
            self.send(f"setoption name Hash value {hash_mib}")
        self.send("setoption name OwnBook value false")
        self.send("isready")
        self.wait_for("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait_for(self, word):
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            if line.split()[:1] == [word]:
                return line

    def search(self, fen, depth):
        self.send("ucinewgame")
        self.send("position fen " + fen)
        self.send("isready")
        self.wait_for("readyok")
        start = time.monotonic()
        self.send(f"go depth {depth}")
        nodes = 0
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            w = line.split()
            if w[:1] == ["bestmove"]:
                return time.monotonic() - start, nodes, w[1]
            if "nodes" in w:
                nodes = int(w[w.index("nodes") + 1])

    def close(self):
        self.send("quit")
        self.p.wait(timeout=30)


def run(path, threads, depth, hash_mib, verbose, positions):
    e = Engine(path, threads, hash_mib)
    total, nodes = 0.0, 0
    for fen in positions:
        t, n, move = e.search(fen, depth)
        total += t
        nodes += n
        if verbose:
            print(f"    {threads}t {t:7.2f} s nodes {n:11d} {move}", flush=True)
    e.close()
    return total, nodes


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("engines", nargs="+", help="engine binaries, run alternately")
    ap.add_argument("--depth", type=int, default=14)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--hash", type=int, default=None, help="Hash in MiB (default: engine's)")
    ap.add_argument("--fens", help="file of positions, one FEN a line (default: the set above)")
    ap.add_argument("-v", "--verbose", action="store_true")
    a = ap.parse_args()
    positions = POSITIONS
    if a.fens:
        with open(a.fens) as f:
            positions = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    ratios = {e: [] for e in a.engines}
    for r in range(a.runs):
        for e in a.engines:
            t1, n1 = run(e, 1, a.depth, a.hash, a.verbose, positions)
            tn, nn = run(e, a.threads, a.depth, a.hash, a.verbose, positions)
            ratios[e].append(t1 / tn)
            print(f"run {r + 1} {e}: 1t {t1:.2f} s ({n1} nodes)  {a.threads}t {tn:.2f} s "
                  f"({nn} nodes)  speed-up {t1 / tn:.2f}", flush=True)
    for e, v in ratios.items():
        v.sort()
        print(f"{e}: median speed-up {v[len(v) // 2]:.2f}  all {' '.join(f'{x:.2f}' for x in v)}")


if __name__ == "__main__":
    main()
