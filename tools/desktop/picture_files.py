"""Picture files for the program to read, made by the project's own bitmap
writer: good ones of a single colour, and the faults a picture file can have."""

import functools
import os
import shutil

import programs


def single_colour_bitmap(path, bits, colour, compression=None):
    """Writes a bitmap of one colour, 0xRRGGBB, the size of the picture area, at
    the given bits a pixel, through the project's own bitmap writer: "rle" or
    "alpha" ask for run-length encoding or colour masks with an alpha mask. The
    file is written beside path and moved there, so that a program reading it
    meanwhile finds the old file or the new one, never a part."""
    written = path + ".new"
    programs.run([os.environ["TYPEWRITER_MAKE_BITMAP"], written, str(bits), f"{colour:06x}",
                  *([compression] if compression else [])], check=True, timeout=30)
    os.replace(written, path)


def clear(path):
    """Removes whatever is at path: a file, a link, a FIFO or a folder with all in it."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


@functools.cache
def faults():
    """The kinds of fault a picture file can have, as the project's bitmap
    writer lists them for make_fault."""
    listed = programs.run([os.environ["TYPEWRITER_MAKE_BITMAP"], "--faults"], check=True,
                          capture_output=True, text=True, timeout=30)
    return tuple(listed.stdout.splitlines())


def make_fault(kind, path, good):
    """Puts a faulty picture file of a kind from faults() at path in place of
    whatever is there, made by the project's bitmap writer from good, the bytes
    of a valid 24-bit bitmap; the soak of the program's own windows makes the
    same. A huge one is a 4 GiB sparse file whose headers announce a 4000x3000
    picture: a valid, black one."""
    programs.run([os.environ["TYPEWRITER_MAKE_BITMAP"], "--fault", kind, path], input=good,
                 check=True, timeout=30)
