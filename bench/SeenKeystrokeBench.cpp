// A keystroke and Return, to the graph pane's pixels showing the new graph,
// seen from outside the program: the benchmark starts the program's own
// binary on the X display, types y = sin(x) + x^2 into it, then edits the
// end of the line (a digit, or Backspace, alternately) and presses Return
// through the XTEST extension, and times from those keys to the damage event
// after which the pane's pixels are those of the settled picture of the new
// formula (checked by reading the window's pixels). It also reports the
// first damage to the pane after the keys, and how many damage events reach
// the pane after the finished picture (a second paint).
// Run under an X server with room for a large window:
//   xvfb-run -a -s "-screen 0 1400x1200x24" build/bench/SeenKeystrokeBench
// SEEN_KEYSTROKE_PROGRAM names another build of the program to time instead;
// SEEN_KEYSTROKE_BASELINE names an older build to time beside it, both
// windows side by side (a screen twice as wide: -screen 0 2100x1200x24), the
// keys going to one and then the other, each first in turn, so that both
// meet the same load; the ratio is the median of the pairs' ratios.
// SEEN_KEYSTROKE_DEBUG prints every damage rectangle with its time.
#include "support/ChildProgram.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Damage no larger than this (pixels) is the caret blinking.
constexpr int kCaretArea = 400;

// With SEEN_KEYSTROKE_DEBUG set, a line on standard error with the
// monotonic clock in milliseconds, to lay beside the program's own marks.
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...)
{
    static const bool on = std::getenv("SEEN_KEYSTROKE_DEBUG") != nullptr;
    if (!on)
        return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "%.3f ", t.tv_sec * 1e3 + t.tv_nsec / 1e6);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

double MillisecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The window's pixels as 32-bit values, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

bool Saturated(uint32_t p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
}

class ProgramWindow {
public:
    ~ProgramWindow()
    {
        if (shm_.shmaddr) {
            XShmDetach(display_, &shm_);
            XDestroyImage(image_);
            shmdt(shm_.shmaddr);
        }
        if (display_)
            XCloseDisplay(display_);
        if (child_ > 0) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
        if (!home_.empty())
            std::system(("rm -rf " + home_).c_str());
    }

    // Starts the program, finds its window and makes it about 1000 pixels
    // wide with room for a graph pane as wide, left at x. Empty on success,
    // else why not.
    std::string Start(const std::string& path, int x)
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return "no X display (run under xvfb-run -a)";
        int major = 0, minor = 0, eventBase = 0, errorBase = 0;
        if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor))
            return "the X server has no XTEST";
        if (!XDamageQueryExtension(display_, &damageEvent_, &errorBase))
            return "the X server has no DAMAGE";
        if (!XShmQueryExtension(display_))
            return "the X server has no MIT-SHM";
        char folder[] = "/tmp/seen-keystroke-XXXXXX";
        if (!mkdtemp(folder))
            return "no settings folder";
        home_ = folder;
        child_ = SpawnWithOwnSettings(path, home_, {}, -1);
        if (child_ < 0)
            return "the program did not start";
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        const auto begin = Clock::now();
        while (!window_ && MillisecondsSince(begin) < 20000) {
            window_ = FindWindow(pidAtom);
            if (!window_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!window_)
            return "the program showed no window";
        XMoveResizeWindow(display_, window_, x, 0, 1010, 1100);
        XSync(display_, False);
        damage_ = XDamageCreate(display_, window_, XDamageReportRawRectangles);
        Settle(800);
        Focus();
        return {};
    }

    // The keys go to this window.
    void Focus()
    {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        Settle(200);
    }

    // Types the keys (keysyms) one after another, waiting for each to be taken.
    void Type(const std::vector<KeySym>& keys)
    {
        for (KeySym key : keys) {
            Press(key);
            XSync(display_, False);
            Settle(60);
        }
    }

    // Sends the keys at once; no waiting.
    void Press(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(display_, key);
        const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != key;
        const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
    }

    // Waits until no damage has come for quietMs.
    void Settle(int quietMs)
    {
        XSync(display_, False);
        auto last = Clock::now();
        while (MillisecondsSince(last) < quietMs) {
            if (DrainDamage(nullptr) > 0)
                last = Clock::now();
            WaitForEvent(10);
        }
    }

    // The whole window's pixels.
    Picture Grab()
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        Picture picture;
        XImage* image = XGetImage(display_, window_, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return picture;
        picture.width = attributes.width;
        picture.height = attributes.height;
        picture.pixels.resize(size_t(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels[size_t(y) * picture.width + x] = XGetPixel(image, x, y) & 0xffffff;
        XDestroyImage(image);
        return picture;
    }

    // Where the two pictures' graphs differ: pixels that differ and are a
    // graph's colour in either, so that the caret and the typed text do not
    // count. The pane is the box around them.
    bool SetProbe(const Picture& a, const Picture& b)
    {
        probe_.clear();
        int left = a.width, top = a.height, right = -1, bottom = -1;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.At(x, y) != b.At(x, y) && (Saturated(a.At(x, y)) || Saturated(b.At(x, y)))) {
                    probe_.push_back({x, y});
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        if (probe_.empty())
            return false;
        box_ = {short(left), short(top), static_cast<unsigned short>(right - left + 1),
                static_cast<unsigned short>(bottom - top + 1)};
        image_ = XShmCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)),
                                 DefaultDepth(display_, DefaultScreen(display_)), ZPixmap, nullptr, &shm_, box_.width,
                                 box_.height);
        shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display_, &shm_);
        XSync(display_, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        return true;
    }

    // True when every probe pixel is the target's.
    bool Shows(const Picture& target)
    {
        XShmGetImage(display_, window_, image_, box_.x, box_.y, AllPlanes);
        for (const auto& [x, y] : probe_)
            if ((XGetPixel(image_, x - box_.x, y - box_.y) & 0xffffff) != target.At(x, y))
                return false;
        return true;
    }

    struct Timing {
        double firstPaneDamageMs = -1;
        double shownMs = -1;
        int paneDamagesAfter = 0;
    };

    // Sends the keys and times them to the target picture on screen.
    Timing TimeKeys(const std::vector<KeySym>& keys, const Picture& target)
    {
        Timing timing;
        DrainDamage(nullptr);
        const auto begin = Clock::now();
        Trace("keys sent");
        for (KeySym key : keys)
            Press(key);
        XFlush(display_);
        double lastPaneDamage = -1;
        while (MillisecondsSince(begin) < 3000) {
            WaitForEvent(20);
            bool pane = false;
            DrainDamage(&pane);
            if (!pane)
                continue;
            lastPaneDamage = MillisecondsSince(begin);
            if (timing.firstPaneDamageMs < 0)
                timing.firstPaneDamageMs = lastPaneDamage;
            if (Shows(target)) {
                Trace("shown after %.3f ms", lastPaneDamage);
                timing.shownMs = lastPaneDamage;
                break;
            }
        }
        // What reaches the pane after its finished picture.
        const auto after = Clock::now();
        while (timing.shownMs >= 0 && MillisecondsSince(after) < 300) {
            WaitForEvent(20);
            bool pane = false;
            DrainDamage(&pane);
            timing.paneDamagesAfter += pane;
        }
        return timing;
    }

private:
    Window FindWindow(Atom pidAtom)
    {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(child_)) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
                    attributes.width > 300)
                    found = children[i];
            }
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

    void WaitForEvent(int ms)
    {
        if (XPending(display_))
            return;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, ms);
    }

    // Takes every queued event; the number of damage events, and whether
    // one touched the probe's box.
    int DrainDamage(bool* pane)
    {
        int damages = 0;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != damageEvent_ + XDamageNotify)
                continue;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const XRectangle& r = notify.area;
            Trace("damage %d %d %d %d", r.x, r.y, r.width, r.height);
            // The caret's blinking is no change to wait for.
            if (r.width * r.height > kCaretArea)
                ++damages;
            if (pane && probe_.size() && r.x < box_.x + box_.width && box_.x < r.x + r.width &&
                r.y < box_.y + box_.height && box_.y < r.y + r.height)
                *pane = true;
        }
        if (damages)
            XDamageSubtract(display_, damage_, None, None);
        return damages;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    pid_t child_ = -1;
    std::string home_;
    std::vector<std::pair<int, int>> probe_;
    XRectangle box_{};
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
};

double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
}

// One program's window, typed into, with the two pictures its keys go
// between and the times they took.
struct Timed {
    std::string name;
    ProgramWindow window;
    Picture first, second;
    std::vector<double> shown, firstDamage;
    int missed = 0, secondPaints = 0;

    // Empty when ready, else why not.
    std::string Prepare(const std::string& path, int x)
    {
        const std::string why = window.Start(path, x);
        if (!why.empty())
            return why;
        window.Type({XK_y, XK_equal, XK_s, XK_i, XK_n, XK_parenleft, XK_x, XK_parenright, XK_Right, XK_plus, XK_x,
                     XK_asciicircum, XK_2, XK_Return});
        window.Settle(1500);
        first = window.Grab();
        window.Type({XK_End, XK_3, XK_Return});
        window.Settle(1500);
        second = window.Grab();
        if (!window.SetProbe(first, second))
            return "the edited formula's graph looks the same";
        window.Type({XK_End});
        window.Settle(300);
        return {};
    }

    // From y = sin(x) + x^2 3 back to y = sin(x) + x^2 (back), or forward;
    // the time seen, or -1 when the picture never came.
    double Keys(bool back)
    {
        const auto timing = window.TimeKeys({KeySym(back ? XK_BackSpace : XK_3), XK_Return}, back ? first : second);
        if (timing.shownMs < 0) {
            ++missed;
        } else {
            shown.push_back(timing.shownMs);
            firstDamage.push_back(timing.firstPaneDamageMs);
            secondPaints += timing.paneDamagesAfter > 0;
        }
        window.Type({XK_End});
        window.Settle(150);
        return timing.shownMs;
    }
};

void BM_SeenKeystrokeToGraph(benchmark::State& state)
{
    const char* other = std::getenv("SEEN_KEYSTROKE_PROGRAM");
    const char* baseline = std::getenv("SEEN_KEYSTROKE_BASELINE");
    std::vector<std::unique_ptr<Timed>> programs;
    programs.push_back(std::make_unique<Timed>());
    programs[0]->name = "program";
    if (baseline) {
        programs.push_back(std::make_unique<Timed>());
        programs[1]->name = "baseline";
    }
    for (size_t k = 0; k < programs.size(); ++k) {
        const std::string why = programs[k]->Prepare(k == 0 ? (other ? other : VL_PROGRAM_PATH) : baseline,
                                                     static_cast<int>(k) * 1030);
        if (!why.empty()) {
            state.SkipWithError((programs[k]->name + ": " + why).c_str());
            return;
        }
    }
    std::vector<double> ratios;
    int keys = 0;
    for (auto _ : state) {
        const bool back = keys % 2 == 0;
        std::vector<double> ms(programs.size());
        for (size_t k = 0; k < programs.size(); ++k) {
            // Each program goes first in every other pair of turns.
            const size_t which = (k + keys / 2) % programs.size();
            if (programs.size() > 1)
                programs[which]->window.Focus();
            ms[which] = programs[which]->Keys(back);
        }
        ++keys;
        state.SetIterationTime(ms[0] < 0 ? 3 : ms[0] / 1000);
        if (programs.size() > 1 && ms[0] > 0 && ms[1] > 0)
            ratios.push_back(ms[0] / ms[1]);
    }
    for (const auto& p : programs) {
        const std::string suffix = p->name == "program" ? "" : "_" + p->name;
        state.counters["shown_median_ms" + suffix] = Percentile(p->shown, 0.5);
        state.counters["shown_min_ms" + suffix] = Percentile(p->shown, 0);
        state.counters["shown_p25_ms" + suffix] = Percentile(p->shown, 0.25);
        state.counters["shown_p75_ms" + suffix] = Percentile(p->shown, 0.75);
        state.counters["shown_max_ms" + suffix] = Percentile(p->shown, 1);
        state.counters["first_pane_damage_ms" + suffix] = Percentile(p->firstDamage, 0.5);
        state.counters["later_pane_paints" + suffix] = p->secondPaints;
        state.counters["missed" + suffix] = p->missed;
    }
    if (!ratios.empty())
        state.counters["program_x_baseline"] = Percentile(ratios, 0.5);
}

BENCHMARK(BM_SeenKeystrokeToGraph)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

}  // namespace
