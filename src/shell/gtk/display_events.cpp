/*
 * Puts the gate in front of GTK's dispatch for as long as the object lives. Each display event
 * goes to the takers in the order they were added and stops at the first that takes it. Otherwise
 * it reaches gtk_main_do_event as usual.
 */
#include "shell/gtk/display_events.hpp"

namespace qm::gtk {
namespace {

// GTK's own handler, given back when the gate's goes.
void dispatch(GdkEvent* event, gpointer) {
    gtk_main_do_event(event);
}

} // namespace

display_events::display_events() {
    gdk_event_handler_set(on_event, this, nullptr);
}

display_events::~display_events() {
    gdk_event_handler_set(dispatch, nullptr, nullptr);
}

void display_events::remove(display_event_taker& taker) {
    std::erase(m_takers, &taker);
}

void display_events::on_event(GdkEvent* event, gpointer data) {
    auto* self = static_cast<display_events*>(data);
    for (display_event_taker* taker : self->m_takers)
        if (taker->take(event)) return;
    gtk_main_do_event(event);
}

} // namespace qm::gtk
