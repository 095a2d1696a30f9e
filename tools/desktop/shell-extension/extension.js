// Switches GNOME Shell to the mode in which its Eval and screenshot
// interfaces answer any caller: the tests' own session, in a home of theirs.
function init() {
}

function enable() {
    global.context.unsafe_mode = true;
}

function disable() {
    global.context.unsafe_mode = false;
}
