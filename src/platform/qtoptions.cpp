#include "qtoptions.h"

#include <string_view>

namespace {

enum class TakesValue { No, After, Joined, AfterOrJoined };

struct QtOption {
    const char* name; // without its dash
    TakesValue value;
};

// As Qt 6.4 takes them out of the arguments it is given, which the platform
// tests check: a value After comes as the next argument, a Joined one as
// -name=value.
constexpr QtOption QtOptions[] = {
    { "platform", TakesValue::After },
    { "platformpluginpath", TakesValue::After },
    { "platformtheme", TakesValue::After },
    { "plugin", TakesValue::After },
    { "qmljsdebugger", TakesValue::Joined },
    { "qwindowgeometry", TakesValue::After },
    { "qwindowicon", TakesValue::After },
    { "qwindowtitle", TakesValue::After },
    { "reverse", TakesValue::No },
    { "session", TakesValue::After },
    { "style", TakesValue::AfterOrJoined },
    { "stylesheet", TakesValue::AfterOrJoined },
    { "widgetcount", TakesValue::No },
    // The X11 platform plugin's.
    { "display", TakesValue::After },
    { "geometry", TakesValue::After },
    { "title", TakesValue::After },
    { "icon", TakesValue::After },
    { "name", TakesValue::After },
    { "visual", TakesValue::After },
    { "nograb", TakesValue::No },
    { "dograb", TakesValue::No },
};

} // namespace

int QtOptionAt(int argc, char* const argv[], int i)
{
    if (i < 1 || i >= argc || argv[i][0] != '-')
        return 0;
    const std::string_view argument(argv[i] + (argv[i][1] == '-' ? 2 : 1));
    for (const QtOption& option : QtOptions) {
        const std::string_view name(option.name);
        const bool after
            = option.value == TakesValue::After || option.value == TakesValue::AfterOrJoined;
        const bool joined
            = option.value == TakesValue::Joined || option.value == TakesValue::AfterOrJoined;
        if (argument == name && option.value != TakesValue::Joined)
            // Qt ignores a value option at the end of the line.
            return after && i + 1 < argc ? 2 : 1;
        if (joined && argument.size() > name.size() && argument.starts_with(name)
            && argument[name.size()] == '=')
            return 1;
    }
    return 0;
}
