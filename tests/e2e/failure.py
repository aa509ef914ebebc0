# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""What a failed step raises, and the one bounded wait every step uses."""

import time


class Failure(Exception):
    """A step did not see what a person would have seen."""


def wait_until(probe, timeout, what, interval=0.1):
    """Polls probe until it returns something true; returns that, or fails after timeout s."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise Failure(message)
