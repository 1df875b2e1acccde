/*
 * Starts a script call in the page and packs the asker's callback and a weak owner into a heap
 * record that rides along as the async call's user data. The finish callback frees that record,
 * collects the value or error, and passes the value, or null on error, only while the owner still
 * exists.
 */
#include "shell/gtk/page_call.hpp"

#include "shell/gtk/handles.hpp"

namespace qm::gtk {
namespace {

struct pending_call {
    std::weak_ptr<void> owner;
    std::function<void(JSCValue*)> done;
};

} // namespace

void call_in_page(WebKitWebView* view, const char* body, GVariant* arguments, const char* world,
                  std::weak_ptr<void> owner, std::function<void(JSCValue*)> done, GCancellable* cancellable) {
    webkit_web_view_call_async_javascript_function(
        view, body, -1, arguments, world, nullptr, cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Taken at once, so the record is freed on every path, including a dropped answer.
            std::unique_ptr<pending_call> pending(static_cast<pending_call*>(data));
            GError* raw_error = nullptr;
            gobject_ptr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
            gerror_ptr error(raw_error);
            // The value is released when this callback returns, so `done` must take its own
            // reference to keep it.
            if (!pending->owner.expired()) pending->done(error ? nullptr : value.get());
        },
        new pending_call{std::move(owner), std::move(done)});
}

} // namespace qm::gtk
