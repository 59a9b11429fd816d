"""Bounded waits for the Python program tests."""

import time


def poll(check, limit, step=0.1):
    """The first true value that check() gives within limit seconds, or None."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(step)
    return None
