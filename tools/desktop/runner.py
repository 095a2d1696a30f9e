"""Runs a test script's cases, in their own order or in a shuffled one."""

import os
import random
import unittest


def run_tests():
    """Runs the calling script's tests, as unittest.main does. With
    TYPEWRITER_TEST_ORDER set to a number, or to "shuffle" for a number of its
    own, the cases of each class run in an order shuffled by that seed, which is
    printed, so that an order that fails can be run again."""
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
    unittest.main(module="__main__", testLoader=loader, verbosity=2)
