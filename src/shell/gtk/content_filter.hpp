#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/handles.hpp"
#include "support/result.hpp"
#include "support/run_folder.hpp"

namespace qm::gtk {

using content_filter_ptr =
    ref_ptr<WebKitUserContentFilter, webkit_user_content_filter_ref, webkit_user_content_filter_unref>;

// The compiled-in rules that keep the page to its own origin (src/shell/filters/page_origin.json).
// The page shows text pasted from anywhere, and pasted HTML names images, style sheets, fonts and
// scripts on other servers: every request is blocked, then the page origin alone is let through
// again. The exemption is case-sensitive and ends with the path's "/", so no other host (such as
// "quillmarquee://localhost.example") and no other scheme passes. data: URLs need no request and
// are not filtered by WebKit; blob: URLs, which the page does not use, stay blocked.
std::string_view page_origin_rules();

// Compiles the page-origin rules into a content filter. WebKit compiles into a folder and maps
// the file it writes there; a fresh private one under the runtime or temporary folder is used,
// since the data folder may be read-only, and it is removed with this object, at the end of the
// run, so that a web process started after a crash still finds the filter whole.
class origin_filter_compiler {
public:
    using ready = std::function<void(result<content_filter_ptr>)>;

    origin_filter_compiler() = default;
    ~origin_filter_compiler();
    origin_filter_compiler(const origin_filter_compiler&) = delete;
    origin_filter_compiler& operator=(const origin_filter_compiler&) = delete;

    // Starts the compilation; `done` runs on the main loop, unless this object is gone first.
    void start(ready done);

private:
    static void on_saved(GObject* store, GAsyncResult* outcome, gpointer self);

    gobject_ptr<GCancellable> m_cancel;
    gobject_ptr<WebKitUserContentFilterStore> m_store;
    std::optional<run_folder> m_folder;
    ready m_done;
};

} // namespace qm::gtk
