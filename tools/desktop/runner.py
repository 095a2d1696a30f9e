"""Runs a test script's cases, in their own order or in a shuffled one."""

import os
import random
import sys
import unittest

SKIPPED = 77


def run_tests():
    """Runs the calling script's tests, as unittest.main does. With
    TYPEWRITER_TEST_ORDER set to a number, or to "shuffle" for a number of its
    own, the cases of each class run in an order shuffled by that seed, which is
    printed, so that an order that fails can be run again. Exits with 1 when a
    test failed, with SKIPPED when every test was skipped, else with 0."""
    order = os.environ.get("TYPEWRITER_TEST_ORDER")
    loader = unittest.TestLoader()
    if order:
        seed = random.randrange(1 << 32) if order == "shuffle" else int(order)
        print(f"TYPEWRITER_TEST_ORDER={seed}", flush=True)
        shuffle = random.Random(seed).shuffle

        class Shuffled(unittest.TestLoader):
            def getTestCaseNames(self, case):
                names = super().getTestCaseNames(case)
                shuffle(names)
                return names

        loader = Shuffled()
    result = unittest.main(module="__main__", testLoader=loader, verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A script all of whose tests were skipped, as where an optional desktop is
    # not installed, tells CTest so: 77 is the end-to-end tests' skip status.
    if result.skipped and len(result.skipped) >= result.testsRun:
        sys.exit(SKIPPED)
