#!/usr/bin/env python3
"""Two builds of the benchmark program side by side: benchmark by benchmark, each round runs it in
both builds on one core, the order swapped every other round, so that both meet the machine in the
same state; prints the median real-time factors of the two builds and the median of the rounds'
ratios. A developer tool, never run in CI.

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

    listing = subprocess.run(['taskset', '-c', str(args.cpu), args.after, '--benchmark_list_tests',
                              '--benchmark_filter=' + args.filter], capture_output=True, text=True, check=True)
    names = [line for line in listing.stdout.splitlines() if line.strip()]
    width = max(len(n) for n in names)
    print(f'{args.rounds} rounds a benchmark on cpu {args.cpu}, medians of realtime_x')
    print(f'{"benchmark":{width}} {"before":>9} {"after":>9} {"after/before":>13}')
    for name in names:
        exact = '^' + name + '$'
        before, after, ratios = [], [], []
        for round_ in range(args.rounds):
            if round_ % 2 == 0:
                b = run(args.before, args.cpu, exact, args.min_time)[name]
                a = run(args.after, args.cpu, exact, args.min_time)[name]
            else:
                a = run(args.after, args.cpu, exact, args.min_time)[name]
                b = run(args.before, args.cpu, exact, args.min_time)[name]
            before.append(b)
            after.append(a)
            ratios.append(a / b)
        print(f'{name:{width}} {statistics.median(before):9.2f} {statistics.median(after):9.2f} '
              f'{statistics.median(ratios):13.3f}', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
