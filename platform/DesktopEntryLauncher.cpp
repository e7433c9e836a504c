/*
 * Starts an application through GIO from the path of its desktop entry, passing one address. The
 * entry is loaded first, then its program name is checked, and only then is the launch asked for;
 * each step that fails ends the call with a reason that names the entry's path.
 */
#include "platform/DesktopEntryLauncher.h"

// GIO's headers use "signals" as a name, which Qt defines as a keyword.
#undef signals
#include <gio/gdesktopappinfo.h>

#include <memory>
#include <string_view>

namespace {

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

// "%u" as the program would run the address itself.
bool programIsAFieldCode(GDesktopAppInfo* info) {
    // A missing or unparsable command line also answers true, so launch() refuses it. Only the
    // first word counts: "%u --new" is refused, while "sh -c 'browser %u'" passes because its
    // program is sh.
    const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info));
    if (!commandLine)
        return true;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(commandLine, nullptr, &argv, nullptr))
        return true;
    const bool fieldCode =
        argv[0] == nullptr || std::string_view(argv[0]).find('%') != std::string_view::npos;
    g_strfreev(argv);
    return fieldCode;
}

bool fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

}  // namespace

bool DesktopEntryLauncher::launch(const QString& entryPath, const QString& address, QString* error) {
    const QByteArray path = entryPath.toLocal8Bit();
    // Answers none for a file that is no application entry or whose program cannot be found.
    const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(path.constData()));
    if (!info)
        return fail(error, entryPath + QStringLiteral(" is no desktop entry of an installed application"));
    if (programIsAFieldCode(info.get()))
        return fail(error, entryPath + QStringLiteral(": its Exec names no program"));

    QByteArray uri = address.toUtf8();
    // A one-element list on the stack: it and the bytes of uri must stay alive until the launch
    // call returns.
    GList uris{uri.data(), nullptr, nullptr};
    GError* rawError = nullptr;
    const bool started = g_app_info_launch_uris(G_APP_INFO(info.get()), &uris, nullptr, &rawError);
    // Owns the error from here on, so both ways out free it.
    const std::unique_ptr<GError, GErrorDeleter> launchError(rawError);
    if (!started)
        return fail(error, entryPath + QStringLiteral(": ") +
                               QString::fromUtf8(launchError ? launchError->message : "not started"));
    return true;
}
