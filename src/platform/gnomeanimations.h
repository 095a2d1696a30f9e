#pragma once

#include <functional>

class TSettingKeys;
struct _GSettings;

// GNOME's own "enable-animations", read from the user's GSettings and followed
// live, in place of the portal's copy of it: GNOME Shell turns its animations
// off where it has no acceleration, and its portal then says
// enable-animations false although the user never asked for that. Used
// under GNOME outside a sandbox, where the user's settings are there to read.
class TGnomeAnimations {
public:
    // Claims the key of the table where the user's schema has it, and writes
    // its value there, now and at each change; changed is called after each
    // write. Where the schema gives the key another type than boolean, the
    // key says nothing.
    TGnomeAnimations(TSettingKeys& keys, std::function<void()> changed);
    ~TGnomeAnimations();
    TGnomeAnimations(const TGnomeAnimations&) = delete;
    TGnomeAnimations& operator=(const TGnomeAnimations&) = delete;

private:
    void Read();

    TSettingKeys& keys;
    std::function<void()> changed;
    _GSettings* settings = nullptr;
};
