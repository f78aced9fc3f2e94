/*
 * Shows the desktop's native file chooser, set up from a FilePanelRequest, and reports the choice
 * through a callback. showFilePanel turns the request mode into a chooser action and a
 * multi-selection flag, then adds the filters, start folder and preset name. It moves the answer
 * callback to the heap and passes it as signal data. onResponse takes that callback back, gathers
 * the chosen local paths, calls it and releases the panel. A cancel gives nullopt, and any
 * non-local item turns the whole answer into a failure.
 */
#include "shell/gtk/FilePanel.h"

#include "shell/gtk/CallbackGuard.h"

#include <memory>

namespace tavrel::gtk {
namespace {

using Answer = std::function<void(FilePanelAnswer)>;

void onResponse(GtkNativeDialog* panel, int response, gpointer data)
{
    // Takes back the callback allocated in showFilePanel, so it is freed when this handler returns
    // on every response, accepted or not.
    std::unique_ptr<Answer> answered(static_cast<Answer*>(data));
    // Any response other than accept, such as cancel or closing the panel, leaves the answer
    // empty, which the caller reads as cancelled.
    FilePanelAnswer paths = std::nullopt;
    if (response == GTK_RESPONSE_ACCEPT) {
        std::vector<std::string> chosen;
        std::string remote;
        // The returned list model and each item fetched from it carry a new reference, hence the
        // unrefs below.
        GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(panel));
        for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
            auto* file = G_FILE(g_list_model_get_item(files, i));
            if (char* path = g_file_get_path(file)) {
                chosen.push_back(path);
                g_free(path);
            } else if (char* uri = g_file_get_uri(file)) {
                // Only the last non-local URI is kept, because one such item is enough to reject
                // the whole choice.
                remote = uri;
                g_free(uri);
            }
            g_object_unref(file);
        }
        g_object_unref(files);
        // Answering null would read as a cancel; a choice that is not a local file is said to be one.
        if (!remote.empty())
            paths = failure("the chosen item " + remote + " is not a local file");
        else
            paths = std::move(chosen);
    }
    // runGuarded keeps a throwing callback from unwinding into GLib's frames; the panel is
    // released only after the answer has run.
    runGuarded("a file panel answer", [&] { (*answered)(std::move(paths)); });
    // Drops the reference returned by gtk_file_chooser_native_new, so the panel lives until it has
    // answered.
    g_object_unref(panel);
}

} // namespace

void showFilePanel(GtkWindow* parent, FilePanelRequest request, Answer answered)
{
    using Mode = FilePanelRequest::Mode;
    bool save = request.mode == Mode::Save;
    bool folders = request.mode == Mode::OpenFolder || request.mode == Mode::OpenFolders;
    // For example, OpenFolders gives SELECT_FOLDER with multiple selection on, and OpenFiles gives
    // OPEN with multiple selection on.
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
        : folders                      ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* panel = gtk_file_chooser_native_new(request.title.c_str(), parent, action,
                                                              save ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(panel);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.mode == Mode::OpenFiles || request.mode == Mode::OpenFolders);
    gtk_file_chooser_set_create_folders(chooser, request.canCreateDirectories);
    for (const auto& filter : request.filters) {
        GtkFileFilter* fileFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(fileFilter, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(fileFilter, extensionPattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, fileFilter);
        // The chooser holds its own reference to the added filter, so the local one is dropped.
        g_object_unref(fileFilter);
    }
    if (request.startFolder) {
        GFile* folder = g_file_new_for_path(request.startFolder->c_str());
        gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
        g_object_unref(folder);
    }
    // A save panel takes the name as text in its name field; folder modes ignore the name.
    if (request.fileName && save) {
        gtk_file_chooser_set_current_name(chooser, request.fileName->c_str());
    } else if (request.fileName && !folders) {
        // An open panel preselects the named file in its folder.
        std::string path = (request.startFolder ? *request.startFolder + "/" : std::string()) + *request.fileName;
        // With startFolder "/home/a" and fileName "b.txt" the path is "/home/a/b.txt"; without a
        // start folder the bare name is used as the path.
        GFile* file = g_file_new_for_path(path.c_str());
        gtk_file_chooser_set_file(chooser, file, nullptr);
        g_object_unref(file);
    }
    // The callback goes to the heap because it must outlive this call; onResponse frees it, not a
    // destroy notify.
    g_signal_connect(panel, "response", G_CALLBACK(onResponse), new Answer(std::move(answered)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

} // namespace tavrel::gtk
