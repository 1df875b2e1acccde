#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace qm::gtk {

// Runs a function body in the view's page, in the named script world (the page's own when null),
// with the arguments as its parameters, never spliced into its text. `done` gets the value, or
// null when the page could not answer (gone, reloading, the body threw, the call was cancelled),
// but only while `owner` still exists, so an answer that comes after its asker is dropped safely.
void call_in_page(WebKitWebView* view, const char* body, GVariant* arguments, const char* world,
                  std::weak_ptr<void> owner, std::function<void(JSCValue*)> done, GCancellable* cancellable = nullptr);

} // namespace qm::gtk
