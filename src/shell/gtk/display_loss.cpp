#include "shell/gtk/display_loss.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/close_budget.hpp"
#include "support/fatal.hpp"
#include "support/held_process.hpp"
#include "support/keeper.hpp"

// Last: Xlib's headers define macros (None, Status, True) that other headers would meet.
#include <gdk/gdkx.h>

namespace qm::gtk {
namespace {

using namespace std::chrono_literals;

// Once the program's process has gone, WebKit's processes see their connections to it close and
// end by themselves, the network process after the local-storage write it holds (about half a
// second after the page's last save). A process stuck on a slow disk, or stopped, is given the time
// a close gives it, and then killed; a kill takes effect at once, even on a stopped one. So a start
// meanwhile waits no longer than for a close.
constexpr keeper_limits web_process_limits{shell::close_budget::span(shell::close_step::web_processes),
                                           shell::close_budget::span(shell::close_step::killed)};

// GDK's handler would end the process before the display's exit handler runs; this one returns,
// and the exit handler decides. On any other connection Xlib's default exit handler ends the
// process, as before.
int on_io_error(Display*) {
    return 0;
}

void on_display_gone(Display* display, void* self) {
    static_cast<const display_loss*>(self)->end(DisplayString(display));
}

} // namespace

display_loss::display_loss(GdkDisplay* display, std::vector<int> folder_lock) : m_folder_lock(std::move(folder_lock)) {
    if (!GDK_IS_X11_DISPLAY(display)) return;
    m_display = retain(display);
    XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), on_display_gone, this);
}

display_loss::~display_loss() {
    // Xlib's default exit handler takes over again; it knows nothing of this object.
    if (m_display) XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(m_display.get()), nullptr, nullptr);
}

void display_loss::end(const char* display_name) const noexcept {
    // Xlib calls this on the thread that found the connection closed (the main thread: no other
    // uses the display) with the display locked, so that any other caller would wait. Nothing of
    // GTK runs from here on. The process ends as a fatal error ends it, without teardown: a teardown would
    // use the display, and the connections to WebKit's processes close only when the process ends.
    try {
        report_fatal("main", std::string("the connection to the display ") + display_name + " was lost");
        // Every process below this one, held before the program goes: once it has gone they are
        // another's children.
        const std::vector<held_process> web = hold_descendants(::getpid());
        // Without a keeper they are killed before the folder's lock goes with this process: a write
        // in flight is lost then, but the next start never shares the store with them.
        if (!start_keeper(web, m_folder_lock, web_process_limits)) end_within(web, {0ms, web_process_limits.kill_wait});
    } catch (...) {
        // Out of memory: the status still says what happened.
    }
    std::_Exit(101);
}

} // namespace qm::gtk
