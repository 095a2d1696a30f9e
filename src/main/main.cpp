#include "application.h"
#include "createforms.h"
#include "qtoptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* const Usage
    = "Usage: typewriter [-h | --help | --version] [Qt's options]\n"
      "\n"
      "A typewriter marquee: a window whose title and credits line type themselves,\n"
      "one character at a time. Its menu About > Creator opens a window that shows\n"
      "pic1.bmp or pic2.bmp, picked at random ten times a second and read from the\n"
      "folder the program is started in.\n"
      "\n"
      "  -h, --help  print this help and exit\n"
      "  --version   print the version and exit\n"
      "\n"
      "Qt's own options, such as -platform, -style, -display and -qwindowgeometry,\n"
      "are passed to Qt. It takes no other arguments: any other ends it with\n"
      "status 2 before it opens a window.\n";

const char* const Version = "typewriter " TYPEWRITER_VERSION "\n";

// What the command line asks of the program: an answer given without starting
// its windows, or an argument it does not take, which is the error whatever
// else the line holds. As GNU programs do, "--" ends the options; what follows
// it is an operand, of which the program takes none. Each of Qt's options is
// stepped over with its value, so that a value such as "-style --" is Qt's.
struct CommandLine {
    // The first of -h, --help and --version.
    const char* answer = nullptr;
    // The first argument that is neither the program's nor Qt's.
    const char* refused = nullptr;
    const char* refusal = nullptr;
};

CommandLine Read(int argc, char* argv[])
{
    CommandLine line;
    for (int i = 1; i < argc; i += std::max(QtOptionAt(argc, argv, i), 1)) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) {
            if (i + 1 < argc) {
                line.refused = argv[i + 1];
                line.refusal = "unexpected argument";
            }
            break;
        }
        const bool help = std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
        const bool version = std::strcmp(argument, "--version") == 0;
        if ((help || version) && !line.answer)
            line.answer = help ? Usage : Version;
        if (!help && !version && QtOptionAt(argc, argv, i) == 0) {
            line.refused = argument;
            line.refusal = argument[0] == '-' ? "unknown option" : "unexpected argument";
            break;
        }
    }
    return line;
}

// Writes the answer and says on standard error when it could not be written in
// full, as a program whose output goes to a full disk or a closed pipe must:
// otherwise a caller would take a lost answer for a given one.
int Say(const char* answer, const char* programPath)
{
    if (std::fputs(answer, stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    const int error = errno;
    std::fprintf(stderr, "%s: write error: %s\n", TitleOf(programPath).toLocal8Bit().constData(),
        std::strerror(error));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const CommandLine line = Read(argc, argv);
    if (line.refused) {
        const QByteArray name = TitleOf(argv[0]).toLocal8Bit();
        std::fprintf(stderr, "%s: %s '%s'; try '%s --help'\n", name.constData(), line.refusal,
            line.refused, name.constData());
        return 2;
    }
    if (line.answer)
        return Say(line.answer, argv[0]);
    TApplication application(argv[0], argc, argv);
    CreateForms(application);
    application.Run();
    return 0;
}
