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
        // A key of another type than the boolean it is says nothing; GLib
        // would read it as false, complaining.
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, Animations);
        const bool boolean = g_variant_type_equal(
            g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(key);
        if (boolean) {
            settings = g_settings_new_full(schema, nullptr, nullptr);
            // Through GLib's main context, which Qt's event loop runs on Linux
            // (Qt 6 is built with GLib there, and a test fails without it).
            const auto changed = +[](GSettings*, const char*, gpointer self) {
                static_cast<TGnomeAnimations*>(self)->Read();
            };
            g_signal_connect(settings, "changed::enable-animations", G_CALLBACK(changed), this);
            Read();
        }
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
    GVariant* value = g_settings_get_value(settings, Animations);
    const QVariant enabled = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)
        ? QVariant(static_cast<bool>(g_variant_get_boolean(value)))
        : QVariant();
    g_variant_unref(value);
    keys.TakeOwn({ Interface, Animations, enabled });
    changed();
}
