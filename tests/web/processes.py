"""Ending the processes a test started."""

import subprocess


def stop(process, within=10):
    """Ends `process` as a signal to end does, and kills it when it has not
    ended within `within` seconds; its status."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(within)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(within)
    return process.returncode
