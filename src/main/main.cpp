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

// The arguments after the program's path, each of Qt's options with its value
// as one step.
template <typename Visit> const char* EachArgument(int argc, char* argv[], Visit visit)
{
    for (int i = 1; i < argc; i += std::max(QtOptionAt(argc, argv, i), 1))
        if (const char* found = visit(i))
            return found;
    return nullptr;
}

// The program's answer to -h, --help or --version, given without starting its
// windows, so also without a display; the first of them counts.
const char* Answer(int argc, char* argv[])
{
    return EachArgument(argc, argv, [argv](int i) -> const char* {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return Usage;
        if (std::strcmp(argv[i], "--version") == 0)
            return Version;
        return nullptr;
    });
}

// The first argument that is neither the program's nor Qt's.
const char* Unknown(int argc, char* argv[])
{
    return EachArgument(argc, argv,
        [argc, argv](int i) { return QtOptionAt(argc, argv, i) == 0 ? argv[i] : nullptr; });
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
    if (const char* answer = Answer(argc, argv))
        return Say(answer, argv[0]);
    if (const char* unknown = Unknown(argc, argv)) {
        const QByteArray name = TitleOf(argv[0]).toLocal8Bit();
        std::fprintf(stderr, "%s: %s '%s'; try '%s --help'\n", name.constData(),
            unknown[0] == '-' ? "unknown option" : "unexpected argument", unknown,
            name.constData());
        return 2;
    }
    TApplication application(argv[0], argc, argv);
    CreateForms(application);
    application.Run();
    return 0;
}
