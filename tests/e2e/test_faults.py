"""The real program while its picture files go wrong under it."""

import os
import shutil
import threading

import desktop as dt
import program_test as pt
from program_test import ProgramTest, at, sample_title, setUpModule, tearDownModule

BLUE, ORANGE = dt.BLUE, dt.ORANGE

class Faults(ProgramTest):
    """Whatever the picture files become while the About window shows them, the
    program never blocks or crashes, types on, and shows the next good file
    again."""

    def paths(self):
        return [os.path.join(self.folder, name) for name in ("pic1.bmp", "pic2.bmp")]

    def clear(self):
        for path in self.paths():
            dt.clear(path)

    def boxes(self):
        return at.error_boxes(self.app)

    def dismiss_boxes(self):
        self.assertTrue(dt.wait_for(lambda: at.close_boxes(self.app), 20, 0.2),
                        "the error box closes")

    def check_survives(self, program, seconds=1.5):
        titles = [title for _, title in sample_title(program.main, seconds)]
        self.assertIsNone(program.process.poll(), "the program runs on")
        self.assertGreaterEqual(len(titles), int(seconds * 5), "the caption types on")

    def test_pictures_replaced_while_shown(self):
        program = self.start()
        about = self.open_about()
        x, y = self.picture_corner(about)
        good = {}
        for path in self.paths():
            with open(path, "rb") as file:
                good[path] = file.read()
        green = os.path.join(self.folder, "green.bmp")
        dt.single_colour_bitmap(green, 8, 0x00ff00)
        with open(green, "rb") as file:
            green = file.read()

        def write(content):
            def make(path):
                with open(path, "wb") as file:
                    file.write(content)
            return make

        def fault(kind):
            return lambda path: dt.make_fault(kind, path, good[path])

        # A huge file announces a large picture of zeros: it shows black.
        faults = [("another valid kind", write(green), "00ff00")] + [
            (kind, fault(kind), "000000" if kind == "huge" else None) for kind in dt.faults()]
        for name, make, colour in faults:
            with self.subTest(fault=name):
                self.clear()
                for path in self.paths():
                    make(path)
                self.check_survives(program)
                if colour:
                    # A tick that came while the file was being made may have
                    # reported it in a box over the picture: OK it, as a user would.
                    self.assertTrue(dt.wait_for(lambda: at.close_boxes(self.app)
                                                and dt.screen_pixel(x, y) == colour, 20), name)
                self.clear()
                for path in self.paths():
                    write(good[path])(path)
                self.dismiss_boxes()
                seen = set()
                self.assertTrue(dt.wait_for(lambda: seen.add(dt.screen_pixel(x, y)) or
                                            {BLUE, ORANGE} & seen, 20), f"a good picture shows after {name}")

        with self.subTest(fault="rewritten while it is read"):
            stop = threading.Event()

            def rewrite():
                content = good[self.paths()[0]]
                while not stop.is_set():
                    for path in self.paths():
                        with open(path, "wb") as file:
                            file.write(content[:len(content) // 2])
                            file.flush()
                            file.write(content[len(content) // 2:])
            writer = threading.Thread(target=rewrite)
            writer.start()
            try:
                self.check_survives(program, 3)
            finally:
                stop.set()
                writer.join()
            self.dismiss_boxes()

        with self.subTest(fault="an error box left open"):
            self.clear()
            self.assertTrue(dt.wait_for(self.boxes, 20))
            self.check_survives(program, 5)
            for path in self.paths():
                write(good[path])(path)
            self.dismiss_boxes()

        with self.subTest(fault="the working folder removed"):
            shutil.rmtree(self.folder)
            self.check_survives(program, 2)
            self.assertTrue(dt.wait_for(self.boxes, 20), "the failure is reported")


if __name__ == "__main__":
    dt.run_tests()
