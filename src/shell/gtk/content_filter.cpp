#include "shell/gtk/content_filter.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "embedded/scripts.hpp"

namespace qm::gtk {
namespace {

constexpr const char* filter_identifier = "page-origin";

// Where the compiled filter may be written: the per-user runtime folder (memory, private to the
// user), then the temporary folder, then shared memory. None of them holds the user's data. The
// folder lasts the run; a crashed run's is removed by the next.
std::optional<run_folder> make_private_folder(std::string& failure) {
    std::vector<std::string> bases;
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && g_path_is_absolute(runtime))
        bases.emplace_back(runtime);
    bases.emplace_back(g_get_tmp_dir());
    bases.emplace_back("/dev/shm");
    for (const std::string& base : bases) {
        auto folder = run_folder::make(base, "quillmarquee-filter-");
        if (folder) return std::move(folder.value());
        failure = "cannot create a folder in " + base + ": " + folder.error_message();
    }
    return std::nullopt;
}

} // namespace

std::string_view page_origin_rules() {
    return embedded::page_origin_rules_json;
}

origin_filter_compiler::~origin_filter_compiler() {
    // A compilation still running is called off; its callback then finds it cancelled and
    // touches nothing of this object.
    if (m_cancel) g_cancellable_cancel(m_cancel.get());
    m_folder.reset();
}

void origin_filter_compiler::start(ready done) {
    m_done = std::move(done);
    std::string failure;
    m_folder = make_private_folder(failure);
    if (!m_folder) {
        m_done(error{failure});
        return;
    }
    m_cancel.reset(g_cancellable_new());
    m_store.reset(webkit_user_content_filter_store_new(m_folder->path().c_str()));
    const std::string_view rules = page_origin_rules();
    gbytes_ptr source(g_bytes_new_static(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(m_store.get(), filter_identifier, source.get(), m_cancel.get(), on_saved,
                                          this);
}

void origin_filter_compiler::on_saved(GObject* store, GAsyncResult* outcome, gpointer data) {
    GError* raw = nullptr;
    content_filter_ptr filter(
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), outcome, &raw));
    gerror_ptr failure(raw);
    if (failure && g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<origin_filter_compiler*>(data);
    if (!filter) {
        self->m_done(
            error{"cannot compile the request filter: " + std::string(failure ? failure->message : "no reason given")});
        return;
    }
    self->m_done(std::move(filter));
}

} // namespace qm::gtk
