#include "shell/gtk/content_filter.hpp"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "embedded/scripts.hpp"

namespace qm::gtk {
namespace {

constexpr const char* filter_identifier = "page-origin";

// Where the compiled filter may be written: the per-user runtime folder (memory, private to the
// user), then the temporary folder, then shared memory. None of them holds the user's data.
std::string make_private_folder(std::string& failure) {
    std::vector<std::string> bases;
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && g_path_is_absolute(runtime))
        bases.emplace_back(runtime);
    bases.emplace_back(g_get_tmp_dir());
    bases.emplace_back("/dev/shm");
    for (const std::string& base : bases) {
        gchar_ptr folder(g_build_filename(base.c_str(), "quillmarquee-filter-XXXXXX", nullptr));
        if (g_mkdtemp_full(folder.get(), 0700)) return folder.get();
        failure = "cannot create a folder in " + base + ": " + g_strerror(errno);
    }
    return {};
}

} // namespace

std::string_view page_origin_rules() {
    return embedded::page_origin_rules_json;
}

origin_filter_compiler::~origin_filter_compiler() {
    // A compilation still running is called off; its callback then finds it cancelled and
    // touches nothing of this object.
    if (m_cancel) g_cancellable_cancel(m_cancel.get());
    remove_folder();
}

void origin_filter_compiler::start(ready done) {
    m_done = std::move(done);
    std::string failure;
    m_folder = make_private_folder(failure);
    if (m_folder.empty()) {
        m_done(error{failure});
        return;
    }
    m_cancel.reset(g_cancellable_new());
    m_store.reset(webkit_user_content_filter_store_new(m_folder.c_str()));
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

void origin_filter_compiler::remove_folder() {
    if (m_folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
}

} // namespace qm::gtk
