"""Journeys through the real application, driven as a screen-reader or keyboard user drives it.

The built application runs on an X server with the desktop's accessibility bus, beside the roaster
simulator, in a home of its own. Each journey finds controls by role and name, presses them through
their accessibility actions and types with synthesized keys; what it proves it reads from the
database file and the simulator's write log, never from pixels. Every step leaves a screenshot, and
every screen a dump of its accessibility tree, in the artifacts folder."""

import argparse
import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, Simulator  # noqa: E402
from trip import Trip  # noqa: E402
import journeys  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--grab", required=True, help="the screen grabber for screenshots")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--only", action="append", help="run only the journeys named (repeatable)")
    args = parser.parse_args()

    # Stopped from outside (a timeout, Ctrl-C), the run still stops every process it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    os.makedirs(args.artifacts, exist_ok=True)
    for stale in os.listdir(args.artifacts):
        path = os.path.join(args.artifacts, stale)
        if os.path.isfile(path):
            os.remove(path)

    started = time.monotonic()
    desktop = Desktop()
    simulator = None
    trip = None
    failures = []
    try:
        desktop.adopt()
        simulator = Simulator(args.sim, args.artifacts, speed=journeys.SIMULATOR_SPEED)
        trip = Trip(desktop, simulator, args)
        journeys.seed(trip)
        for journey in journeys.ALL:
            if args.only and journey.__name__ not in args.only:
                continue
            begun = time.monotonic()
            print(f"-- {journey.__name__}: {' '.join(journey.__doc__.split())}", flush=True)
            try:
                journey(trip)
                print(f"   passed in {time.monotonic() - begun:.1f} s", flush=True)
            except Exception:
                failures.append(journey.__name__)
                print(f"   FAILED after {time.monotonic() - begun:.1f} s", flush=True)
                traceback.print_exc()
                trip.screenshot("failure")
                trip.dump_everything("failure")
                # The journeys build on each other: the day goes no further once one fails.
                break
    finally:
        if trip is not None:
            trip.close()
        if simulator is not None:
            simulator.close()
        desktop.close()
    print(f"journeys took {time.monotonic() - started:.1f} s; artifacts in {args.artifacts}")
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
