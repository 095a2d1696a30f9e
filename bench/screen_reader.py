"""Listens to the accessibility events of a process for some seconds as a screen
reader does, reading back the text and the caret of each event's source, then
prints how many events it heard.
    screen_reader.py PID SECONDS"""

import sys

import accessible as at

pid, seconds = int(sys.argv[1]), float(sys.argv[2])
listener = at.Listener(pid, read_back=True)
listener.listen(seconds)
listener.close()
print(len(listener.events), flush=True)
