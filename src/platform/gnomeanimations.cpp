#include "gnomeanimations.h"

#include "settingkeys.h"

#include <QVariant>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

const char* const Interface = "org.gnome.desktop.interface";
const char* const Animations = "enable-animations";

} // namespace

TGnomeAnimations::TGnomeAnimations(TSettingKeys& keys, std::function<void()> changed)
    : keys(keys)
    , changed(std::move(changed))
{
    // g_settings_new aborts the program for a schema that is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema
        = source ? g_settings_schema_source_lookup(source, Interface, TRUE) : nullptr;
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, Animations)) {
        keys.Claim(Interface, Animations);
        settings = g_settings_new_full(schema, nullptr, nullptr);
        // Through GLib's main context, which Qt's event loop runs on Linux
        // (Qt 6 is built with GLib there, and a test fails without it).
        const auto changed = +[](GSettings*, const char*, gpointer self) {
            static_cast<TGnomeAnimations*>(self)->Read();
        };
        g_signal_connect(settings, "changed::enable-animations", G_CALLBACK(changed), this);
        Read();
    }
    g_settings_schema_unref(schema);
}

TGnomeAnimations::~TGnomeAnimations()
{
    if (settings) {
        g_signal_handlers_disconnect_by_data(settings, this);
        g_object_unref(settings);
    }
}

void TGnomeAnimations::Read()
{
    const bool enabled = g_settings_get_boolean(settings, Animations);
    keys.TakeOwn({ Interface, Animations, enabled });
    changed();
}
