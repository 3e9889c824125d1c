#!/usr/bin/env python3
"""Times whole commands side by side: each round runs every command once, in turn, so that
a busy moment of the machine falls on all of them alike. Prints one line per command:
"median_wall_ms median_cpu_ms best_wall_ms best_cpu_ms" (cpu = user + system of the process
and its children), with a timer finer than /usr/bin/time's 10 ms.

Usage: measure.py RUNS -- CMD1 ARGS... -- CMD2 ARGS... [-- ...]
"""
import os
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    commands, current = [], None
    for arg in sys.argv[2:]:
        if arg == "--":
            current = []
            commands.append(current)
        else:
            current.append(arg)
    results = [([], []) for _ in commands]
    for _ in range(runs):
        for cmd, (walls, cpus) in zip(commands, results):
            t0 = time.perf_counter()
            p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, status, ru = os.wait4(p.pid, 0)
            walls.append((time.perf_counter() - t0) * 1000)
            cpus.append((ru.ru_utime + ru.ru_stime) * 1000)
            if status != 0:
                sys.exit("failed: %s" % " ".join(cmd))
    for walls, cpus in results:
        print("%.1f %.1f %.1f %.1f" % (statistics.median(walls), statistics.median(cpus), min(walls), min(cpus)))


main()
