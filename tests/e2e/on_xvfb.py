"""Runs a command on Qt's xcb platform, on an X server of its own, and exits
with the command's status.
    on_xvfb.py COMMAND [ARGUMENT...]"""

import os
import sys

import programs
from session import start_xvfb, stop

xvfb, display = start_xvfb()
try:
    status = programs.run(sys.argv[1:], env=dict(os.environ, DISPLAY=display,
                                                 QT_QPA_PLATFORM="xcb")).returncode
finally:
    stop(xvfb)
sys.exit(status if status >= 0 else 128 - status)
