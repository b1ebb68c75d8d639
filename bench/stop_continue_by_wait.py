#!/usr/bin/env python3
"""Counts the continues lost right after a stop, a second way.

stop_continue_launcher sends its pairs from outside the game's session and
reads /proc. This one is the game's own parent instead: it leads the
terminal's session, gives the game the foreground, sends the pairs from its
own process group, and learns the game's state only from what the kernel
reports to a parent (waitid with WSTOPPED | WCONTINUED). It never takes the
terminal back. Prints the number of pairs in which the game stopped at all,
then "lost L of N".

usage: stop_continue_by_wait.py GAME [PAIRS] [PARALLEL] [MAX_GAP_US]
"""

import os
import random
import select
import signal
import struct
import sys
import termios
import time
import fcntl


def drain(master, seconds):
    until = time.monotonic() + seconds
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select([master], [], [], left)
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                return


def events(pid):
    """The stops and continues the kernel reported since the last call,
    oldest first; 'gone' if the game ended."""
    seen = []
    while True:
        try:
            info = os.waitid(os.P_PID, pid, os.WSTOPPED | os.WCONTINUED | os.WEXITED | os.WNOHANG)
        except ChildProcessError:
            return seen + ["gone"]
        if info is None:
            return seen
        if info.si_code == os.CLD_STOPPED:
            seen.append("stopped")
        elif info.si_code == os.CLD_CONTINUED:
            seen.append("continued")
        else:
            return seen + ["gone"]


def lane(game, pairs, max_gap_ns, seed, report):
    signal.alarm(max(60, pairs))  # about 1 s a pair at most: never runs on
    os.setsid()
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(slave, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.execve(game, [game], {})
    os.setpgid(pid, pid)
    drain(master, 0.5)  # the title
    rng = random.Random(seed)
    clock = time.perf_counter_ns
    tried = lost = stopped = 0
    for _ in range(pairs):
        gap = rng.randint(0, max_gap_ns)
        os.kill(pid, signal.SIGTSTP)
        until = clock() + gap
        while clock() < until:
            pass
        os.kill(pid, signal.SIGCONT)
        drain(master, 0.02)
        happened = events(pid)
        if "gone" in happened:
            break
        tried += 1
        if happened:  # a stop, or a continue, which the kernel reports only of a stopped game
            stopped += 1
        if happened and happened[-1] == "stopped":
            drain(master, 0.2)
            if not events(pid):  # still stopped, nothing since
                lost += 1
            os.kill(pid, signal.SIGCONT)
            drain(master, 0.05)
            events(pid)
    os.kill(pid, signal.SIGKILL)
    os.kill(pid, signal.SIGCONT)
    os.write(report, struct.pack("qqq", tried, lost, stopped))
    os._exit(0)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    game = sys.argv[1]
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    parallel = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    max_gap_ns = (int(sys.argv[4]) if len(sys.argv) > 4 else 30) * 1000
    signal.alarm(max(60, pairs // parallel))  # at most about 1 s a pair: never runs on
    reports = []
    for number in range(parallel):
        read_end, write_end = os.pipe()
        if os.fork() == 0:
            os.close(read_end)
            share = pairs // parallel + (1 if number < pairs % parallel else 0)
            lane(game, share, max_gap_ns, number + 1, write_end)
        os.close(write_end)
        reports.append(read_end)
    tried = lost = stopped = 0
    for read_end in reports:
        data = os.read(read_end, 24)
        if len(data) == 24:
            lane_tried, lane_lost, lane_stopped = struct.unpack("qqq", data)
            tried += lane_tried
            lost += lane_lost
            stopped += lane_stopped
    for _ in reports:
        os.wait()
    # A game that never stops loses nothing: the pairs it stopped in say it was tried.
    print(f"stopped in {stopped} pairs")
    print(f"lost {lost} of {tried}")


if __name__ == "__main__":
    main()
