#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace qm::gtk {

struct gobject_unref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct gerror_free {
    void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct gfree {
    void operator()(gpointer p) const noexcept { g_free(p); }
};
struct gbytes_unref {
    void operator()(GBytes* b) const noexcept { g_bytes_unref(b); }
};

// An owned reference to a GObject: the pointer is unreffed when the owner goes.
template <typename T>
using gobject_ptr = std::unique_ptr<T, gobject_unref>;
using gerror_ptr = std::unique_ptr<GError, gerror_free>;
using gchar_ptr = std::unique_ptr<gchar, gfree>;
using gbytes_ptr = std::unique_ptr<GBytes, gbytes_unref>;

// Takes a new reference of an object that is borrowed from elsewhere.
template <typename T>
gobject_ptr<T> retain(T* object) {
    return gobject_ptr<T>(static_cast<T*>(g_object_ref(object)));
}

// Takes over a floating or full reference returned by a constructor.
template <typename T>
gobject_ptr<T> adopt(T* object) {
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    return gobject_ptr<T>(object);
}

// Runs a function on the main loop; the function is freed with the source whether or not it ran.
template <typename F>
void post_to_main(F&& function) {
    using fn = std::decay_t<F>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<fn*>(data))();
            return G_SOURCE_REMOVE;
        },
        new fn(std::forward<F>(function)), [](gpointer data) { delete static_cast<fn*>(data); });
}

// Disconnects a signal handler by id when its owner goes.
class signal_connection {
public:
    signal_connection() = default;
    signal_connection(gpointer instance, gulong id) : m_instance(instance), m_id(id) {}
    signal_connection(signal_connection&& other) noexcept
        : m_instance(std::exchange(other.m_instance, nullptr)), m_id(std::exchange(other.m_id, 0)) {}
    signal_connection& operator=(signal_connection&& other) noexcept {
        if (this != &other) {
            reset();
            m_instance = std::exchange(other.m_instance, nullptr);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~signal_connection() { reset(); }

    void reset() {
        if (m_instance && m_id && g_signal_handler_is_connected(m_instance, m_id))
            g_signal_handler_disconnect(m_instance, m_id);
        m_instance = nullptr;
        m_id = 0;
    }

private:
    gpointer m_instance = nullptr;
    gulong m_id = 0;
};

} // namespace qm::gtk
