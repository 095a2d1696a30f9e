"""The installed program, started as its desktop entry says: its command in its
working directory. Its windows must carry the program's icon, which needs the
SVG support the package depends on, and the About window must show both sample
pictures.
    test_installed.py DESKTOP_ENTRY"""

import configparser
import shutil
import sys

import desktop as dt

entry = configparser.ConfigParser(interpolation=None)
entry.read(sys.argv[1])
command = shutil.which(entry["Desktop Entry"]["Exec"])
folder = entry["Desktop Entry"]["Path"]

session = dt.Desktop()
import accessible as at  # noqa: E402

program = dt.Program(command, folder)
try:
    app = dt.wait_for(lambda: at.application(program.process.pid))
    assert app, "the program is in the accessibility tree"
    at.press(at.find(app, "menu item", "Creator")[0])
    about = dt.wait_for(lambda: program.window_with(lambda t: t == "About"))
    assert about, "the About window appears"
    for window in (program.main, about):
        assert any(dt.ICON_BODY in pixels for _, pixels in dt.window_icons(window)), \
            "the window carries the program's icon"
    x, y = dt.picture_point(about)
    colours = set()
    both = dt.wait_for(lambda: colours.add(dt.screen_pixel(x, y)) or
                       {dt.BLUE, dt.ORANGE} <= colours, 20)
    assert both, f"both pictures show: saw {colours}"
    print(f"{command} in {folder}: its icon and both pictures shown")
finally:
    program.stop()
    session.close()
