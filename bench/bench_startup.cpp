// Starts a program on a bare X server and prints the milliseconds from the
// start of its process to the mapping of its first window, which Qt paints as
// it is mapped.
//   bench_startup PROGRAM FOLDER

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM FOLDER\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    if (chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    char* const arguments[] = { argv[1], nullptr };
    // The program must not hold on to our output, which the caller reads to its end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[1], &actions, nullptr, arguments, environ) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped)
            break;
    }
    const double ms
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    std::printf("%d %.2f\n", pid, ms);
    std::fflush(stdout);
    xcb_disconnect(connection);
    return 0;
}
