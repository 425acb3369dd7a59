#!/usr/bin/env python3
"""Waits until a program's main thread has gone quiet and prints when its work ended.

    busy_until.py PID START_NS [QUIET_MS]

Samples the CPU time of thread PID (its main thread) every millisecond. Time is cut into
buckets of 10 ms; a bucket in which the thread ran for 3 ms or more is busy. Once QUIET_MS
(300 unless given) have passed without a busy bucket, prints two numbers: the
milliseconds from START_NS (a CLOCK_REALTIME time in nanoseconds, as date +%s%N gives)
to the end of the last busy bucket, and the thread's CPU milliseconds from the start of
sampling to then. A caret's blink or a title's tick is never busy enough to count.
"""
import sys
import time

BUCKET_NS = 10_000_000
BUSY_NS = 3_000_000


def cpu_ns(pid):
    with open(f"/proc/{pid}/task/{pid}/schedstat") as stat:
        return int(stat.read().split()[0])


def main():
    pid = int(sys.argv[1])
    start = int(sys.argv[2])
    quiet = int(sys.argv[3]) * 1_000_000 if len(sys.argv) > 3 else 300_000_000
    first_cpu = cpu_ns(pid)
    bucket_start = time.time_ns()
    bucket_cpu = first_cpu
    last_busy_end = bucket_start
    cpu_at_busy_end = first_cpu
    while True:
        time.sleep(0.001)
        now = time.time_ns()
        try:
            cpu = cpu_ns(pid)
        except OSError:
            break
        if now - bucket_start >= BUCKET_NS:
            if cpu - bucket_cpu >= BUSY_NS:
                last_busy_end = now
                cpu_at_busy_end = cpu
            bucket_start, bucket_cpu = now, cpu
        if now - last_busy_end >= quiet:
            break
    print((last_busy_end - start) / 1e6, (cpu_at_busy_end - first_cpu) / 1e6)


if __name__ == "__main__":
    main()
