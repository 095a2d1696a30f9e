#include "application.h"
#include "createforms.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* const Usage
    = "Usage: typewriter [--help | --version]\n"
      "\n"
      "A typewriter marquee: a window whose title and credits line type themselves,\n"
      "one character at a time. Its menu About > Creator opens a window that shows\n"
      "pic1.bmp or pic2.bmp, picked at random ten times a second and read from the\n"
      "folder the program is started in.\n"
      "\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"
      "\n"
      "It takes no other arguments, and ignores any it is given.\n";

const char* const Version = "typewriter " TYPEWRITER_VERSION "\n";

// The program's answer to --help or --version, the only arguments it reads,
// given without starting its windows, so also without a display.
const char* Answer(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return Usage;
        if (std::strcmp(argv[i], "--version") == 0)
            return Version;
    }
    return nullptr;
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
    TApplication application(argv[0]);
    CreateForms(application);
    application.Run();
    return 0;
}
