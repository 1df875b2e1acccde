#include "shell/gtk/page_scheme.hpp"

#include <libsoup/soup.h>

#include <string_view>

#include "shell/gtk/handles.hpp"
#include "shell/protocol/serve.hpp"

namespace qm::gtk {
namespace {

using headers_ptr = ref_ptr<SoupMessageHeaders, soup_message_headers_ref, soup_message_headers_unref>;

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const protocol::asset_table*>(data);
    const std::string origin(shell::page_origin);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);

    // Only our own host is the page origin; any other host of the scheme is refused outright.
    if (!shell::is_page_origin(uri)) {
        gerror_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not the page origin"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const protocol::response reply = protocol::serve(assets, uri.substr(origin.size()), origin);

    auto* body = new std::string(reply.body);
    gbytes_ptr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
    gobject_ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    gobject_ptr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);

    headers_ptr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : reply.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
    }
    // The response takes over the headers.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

void register_page_scheme(WebKitWebContext* context, const protocol::asset_table& assets) {
    webkit_web_context_register_uri_scheme(context, std::string(shell::page_scheme).c_str(), answer,
                                           const_cast<protocol::asset_table*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Module scripts with the crossorigin attribute and dynamic imports need a CORS-enabled scheme;
    // marking it secure gives the page the same standing as a page from localhost.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(shell::page_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(shell::page_scheme).c_str());
}

} // namespace qm::gtk
