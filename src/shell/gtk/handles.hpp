#pragma once

#include <glib-object.h>
#include <glib.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace qm::gtk {

// Calls `release` on what a handle owns; the release function's own result, if any, is dropped.
template <auto release>
struct release_with {
    template <typename T>
    void operator()(T* owned) const noexcept {
        release(owned);
    }
};

// Sole ownership of a pointer that one function frees: a GError, a g_free'd string, a GList, a
// boxed type handed over to another owner with release().
template <typename T, auto release>
using handle = std::unique_ptr<T, release_with<release>>;

// A counted reference to an object or boxed type with a pair of reference functions. A pointer
// passed in is taken over as a full reference; a copy takes one more.
template <typename T, auto ref, auto unref>
class ref_ptr {
public:
    ref_ptr() noexcept = default;
    ref_ptr(std::nullptr_t) noexcept {}
    explicit ref_ptr(T* owned) noexcept : m_ptr(owned) {}
    ref_ptr(const ref_ptr& other) noexcept : m_ptr(other.m_ptr ? static_cast<T*>(ref(other.m_ptr)) : nullptr) {}
    ref_ptr(ref_ptr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ref_ptr& operator=(ref_ptr other) noexcept {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }
    ~ref_ptr() { reset(); }

    // Takes a new reference of a pointer that is borrowed from elsewhere.
    static ref_ptr retain(T* borrowed) noexcept { return ref_ptr(borrowed ? static_cast<T*>(ref(borrowed)) : nullptr); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    friend bool operator==(const ref_ptr& held, std::nullptr_t) noexcept { return held.m_ptr == nullptr; }

    // Drops the reference held and takes over `owned`.
    void reset(T* owned = nullptr) noexcept {
        if (T* old = std::exchange(m_ptr, owned)) unref(old);
    }
    // Hands the reference to a function that takes it over.
    [[nodiscard]] T* release() noexcept { return std::exchange(m_ptr, nullptr); }

private:
    T* m_ptr = nullptr;
};

// An owned reference to a GObject: the pointer is unreffed when the owner goes.
template <typename T>
using gobject_ptr = ref_ptr<T, g_object_ref, g_object_unref>;
using gerror_ptr = handle<GError, g_error_free>;
using gchar_ptr = handle<gchar, g_free>;
using gbytes_ptr = ref_ptr<GBytes, g_bytes_ref, g_bytes_unref>;

// Takes a new reference of an object that is borrowed from elsewhere.
template <typename T>
gobject_ptr<T> retain(T* object) {
    return gobject_ptr<T>::retain(object);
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
