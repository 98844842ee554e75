// Starts a desktop entry the way the desktop does, through GLib's own parser:
// launch_entry FILE.desktop. Prints "started", "not startable" (GLib refuses the entry, or its
// TryExec program is missing) or "launch failed: ..." .
#include <gio/gdesktopappinfo.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::puts("usage: launch_entry FILE.desktop");
        return 2;
    }
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(argv[1]);
    if (info == nullptr) {
        std::puts("not startable");
        return 0;
    }
    GError* error = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) {
        std::printf("launch failed: %s\n", error->message);
        g_error_free(error);
        g_object_unref(info);
        return 0;
    }
    g_object_unref(info);
    std::puts("started");
    return 0;
}
