#include "gnomeanimations.h"

#include "settingkeys.h"

#include <QString>
#include <QVariant>
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

const char* const Interface = "org.gnome.desktop.interface";
const char* const Animations = "enable-animations";

// GLib opens its schema caches, and dconf's backend the user's database, on
// the thread that reads a setting, and waits for the open: a FIFO (or a
// device) in place of either would hold the windows back for good. Each file
// GLib would open is looked at first, without opening it; one that is
// neither absent nor a plain file leaves GNOME's own setting unread.
bool FilesArePlain()
{
    std::vector<std::string> paths;
    const auto schemas
        = [&paths](const std::string& folder) { paths.push_back(folder + "/gschemas.compiled"); };
    for (const char* const* folder = g_get_system_data_dirs(); *folder; ++folder)
        schemas(std::string(*folder) + "/glib-2.0/schemas");
    schemas(std::string(g_get_user_data_dir()) + "/glib-2.0/schemas");
    if (const char* folders = g_getenv("GSETTINGS_SCHEMA_DIR"))
        for (const QString& folder :
            QString::fromLocal8Bit(folders).split(G_SEARCHPATH_SEPARATOR, Qt::SkipEmptyParts))
            schemas(folder.toStdString());
    paths.push_back(std::string(g_get_user_config_dir()) + "/dconf/user");
    return std::ranges::all_of(paths, [](const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
    });
}

// GSettings' dconf backend opens GLib's own connection to the session bus,
// which by default raises SIGTERM in the process when the bus closes, as
// every GTK program ends when its session's bus does. This program does not:
// its windows are the display's, which goes when the session ends and ends
// the program then; a bus that is restarted within a session is connected to
// again, and a reader that died with it would leave the user without the
// windows for the loss of a setting. Asked without waiting, as the bus may be
// silent; the connection is the one dconf shares.
// Only dconf's backend opens that connection; it is told by its type's name,
// DConfSettingsBackend in dconf 0.40 (Debian 12), which the end-to-end test
// of a bus closed under GNOME fails without.
void OutliveTheBus(GSettings* settings)
{
    GSettingsBackend* backend = nullptr;
    g_object_get(settings, "backend", &backend, nullptr);
    const bool dconf = backend && g_str_equal(G_OBJECT_TYPE_NAME(backend), "DConfSettingsBackend");
    if (backend)
        g_object_unref(backend);
    if (!dconf)
        return;
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            if (GDBusConnection* bus = g_bus_get_finish(result, nullptr)) {
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                g_object_unref(bus);
            }
        },
        nullptr);
}

} // namespace

TGnomeAnimations::TGnomeAnimations(TSettingKeys& keys, std::function<void()> changed)
    : keys(keys)
    , changed(std::move(changed))
{
    if (!FilesArePlain())
        return;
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
            OutliveTheBus(settings);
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
