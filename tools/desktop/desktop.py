"""A desktop for the end-to-end tests, the benchmarks and the soak, and the real
program started in it; everything a test reads is what a user's desktop shows:
window properties, the accessibility tree and screenshots.

This module only gathers the public names of the modules that hold the helpers,
one concern each, so that a caller reaches them all as `import desktop as dt`:
waits (polling), the session and its desktop (session), the program
(program), the X server's windows and selections (x11), a user's input
(user_input), the screen's pixels (pixels), picture files and their faults
(picture_files) and the test runner (runner)."""

from picture_files import *
from pixels import *
from polling import *
from program import *
from runner import *
from session import *
from user_input import *
from x11 import *
