#include "application.h"
#include "createforms.h"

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

} // namespace

int main(int argc, char* argv[])
{
    if (const char* answer = Answer(argc, argv))
        return std::fputs(answer, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    TApplication application(argv[0]);
    CreateForms(application);
    application.Run();
    return 0;
}
