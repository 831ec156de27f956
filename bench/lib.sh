# Shared by the benchmark scripts; sourced, not run. The caller sets `bench`
# (e.g. bench/extract) so a failing run names the script it came from.

# Runs one command, its output discarded, and prints "CPU WALL" seconds: its
# user + system time, as the kernel accounts it, and the wall time. The ratios
# use CPU time: on a machine shared with other work, wall time mostly measures
# waiting for a processor, while extraction into a tmpfs is all processor work.
run_timed() {
  python3 -c '
import os, sys, time
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execvp(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
wall = time.perf_counter() - start
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("%s: %s failed" % (sys.argv[1], sys.argv[2]))
print("%.6f %.6f" % (usage.ru_utime + usage.ru_stime, wall))
' "${bench:?}" "$@"
}

# The middle of the numbers on stdin, one a line (the upper one of an even
# count, so a figure is always one that was measured).
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
