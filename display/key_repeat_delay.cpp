// The keyboard auto-repeat delay, asked of the X server or of Windows.
#include "display/key_repeat_delay.h"

#include <QGuiApplication>
#include <algorithm>

#ifdef QUILLORY_HAVE_X11
#include <X11/XKBlib.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Each call asks the window system afresh, so a changed setting takes effect at the next call. A
// query that fails falls through to this constant.
constexpr int FALLBACK_DELAY_MS = 660;
}

int platform_key_auto_repeat_delay_ms()
{
#ifdef QUILLORY_HAVE_X11
    auto* app = qGuiApp;
    if (auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        unsigned int delay = 0;
        unsigned int interval = 0;
        // A zero delay counts as no answer, and the cap leaves callers room to add a margin
        // without overflowing int.
        if (Display* display = x11->display();
            display && XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval) && delay > 0)
            return int(std::min(delay, 10000u));
    }
#endif
#ifdef Q_OS_WIN
    // 0 to 3, from about 250 to about 1000 ms.
    int setting = 0;
    if (SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &setting, 0))
        return 250 * (std::clamp(setting, 0, 3) + 1);
#endif
    return FALLBACK_DELAY_MS;
}
