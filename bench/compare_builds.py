#!/usr/bin/env python3
"""Two builds of the benchmark program side by side: each round runs both on one core, the order
reversed every other round, so that both meet the machine in the same state; prints the median
real-time factor of every benchmark for each build and their ratio. A developer tool, never run
in CI.

    bench/compare_builds.py [--rounds N] [--cpu K] [--filter REGEX] [--min-time S] BEFORE AFTER
"""

import argparse
import json
import statistics
import subprocess
import sys


def run(binary, cpu, pattern, min_time):
    command = ['taskset', '-c', str(cpu), binary, '--benchmark_filter=' + pattern,
               '--benchmark_min_time=' + str(min_time), '--benchmark_format=json']
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    report = json.loads(out[out.index('{'):])
    return {b['name']: b['realtime_x'] for b in report['benchmarks'] if 'realtime_x' in b}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--rounds', type=int, default=7)
    parser.add_argument('--cpu', type=int, default=1)
    parser.add_argument('--filter', default='BM_ProcessorPreset|BM_ProcessorAmpModel')
    parser.add_argument('--min-time', type=float, default=0.5)
    parser.add_argument('before')
    parser.add_argument('after')
    args = parser.parse_args()

    factors = {args.before: {}, args.after: {}}
    names = []
    for round_ in range(args.rounds):
        order = [args.before, args.after] if round_ % 2 == 0 else [args.after, args.before]
        for binary in order:
            for name, factor in run(binary, args.cpu, args.filter, args.min_time).items():
                if name not in names:
                    names.append(name)
                factors[binary].setdefault(name, []).append(factor)
    width = max(len(n) for n in names)
    print(f'{args.rounds} rounds on cpu {args.cpu}, medians of realtime_x')
    print(f'{"benchmark":{width}} {"before":>9} {"after":>9} {"after/before":>13}')
    for name in names:
        before = statistics.median(factors[args.before][name])
        after = statistics.median(factors[args.after][name])
        print(f'{name:{width}} {before:9.2f} {after:9.2f} {after / before:13.3f}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
