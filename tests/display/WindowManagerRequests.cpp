/*
 * Acts as an X client of its own, finding a window by its exact title in the tree under the root.
 * One entry point then sends the window manager a close request; the other turns the search into a
 * stacking index. Each call opens and closes its own connection.
 */
#include "WindowManagerRequests.h"

#include <X11/Xlib.h>

#include <functional>
#include <vector>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

struct Connection {
    Display* X = XOpenDisplay(nullptr);
    ~Connection() {
        if (X) XCloseDisplay(X);
    }
};

bool Titled(Display* x, Window w, const std::string& title) {
    char* name = nullptr;
    if (!XFetchName(x, w, &name) || !name) return false;
    const bool match = title == name;
    XFree(name);
    return match;
}

std::vector<Window> Children(Display* x, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, w, &root, &parent, &children, &count)) return {};
    // With no children the pointer is null and the count 0, which gives an empty list.
    std::vector<Window> kids(children, children + count);  // bottom to top
    if (children) XFree(children);
    return kids;
}

// The first window at or under w with the title, depth first.
Window FindTitled(Display* x, Window w, const std::string& title) {
    // Searching below each top-level window matters because a window manager may reparent a titled
    // window into a frame.
    if (Titled(x, w, title)) return w;
    for (Window c : Children(x, w))
        if (Window found = FindTitled(x, c, title)) return found;
    return 0;
}

}  // namespace

bool AskManagerToClose(const std::string& title) {
    Connection c;
    if (!c.X) return false;
    const Window root = DefaultRootWindow(c.X);
    const Window window = FindTitled(c.X, root, title);
    if (!window) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(c.X, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // asked by the user through a pager or a close box
    // Window managers select these masks on the root, so the event goes there, not to the window.
    XSendEvent(c.X, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(c.X);
    // True means the request was sent, not that the window has closed.
    return true;
}

int StackingPlace(const std::string& title) {
    Connection c;
    if (!c.X) return -1;
    const std::vector<Window> tops = Children(c.X, DefaultRootWindow(c.X));
    // Untitled children count too: a match under the third child gives 2.
    for (std::size_t n = 0; n < tops.size(); ++n)
        if (FindTitled(c.X, tops[n], title)) return static_cast<int>(n);
    return -1;
}

}  // namespace tidra::test::display
