#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace qm::gtk {

// Something that may take an event from the display before GTK dispatches it.
class display_event_taker {
public:
    virtual ~display_event_taker() = default;
    // True when the event is taken: GTK does not dispatch it now, and the taker may hand a copy of it
    // to gtk_main_do_event later.
    virtual bool take(GdkEvent* event) = 0;
};

// Sees every event from the display before GTK dispatches it, so that input can be held and handed
// on later through GTK's own dispatch, as if it had come then: grabs as they are then, an input
// method's key snooper and every handler of the window see it in its order. Events that GTK or
// WebKit dispatch themselves (a key WebKit gives back unhandled) never come through here.
class display_events {
public:
    // Takes GDK's event handler over from GTK, which must be initialised.
    display_events();
    // Gives it back.
    ~display_events();
    display_events(const display_events&) = delete;
    display_events& operator=(const display_events&) = delete;

    void add(display_event_taker& taker) { m_takers.push_back(&taker); }
    void remove(display_event_taker& taker);

private:
    static void on_event(GdkEvent* event, gpointer self);

    std::vector<display_event_taker*> m_takers;
};

} // namespace qm::gtk
