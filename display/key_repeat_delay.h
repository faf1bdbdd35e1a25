// The platform's keyboard auto-repeat delay: how long a held key waits before it repeats.
#pragma once

// Milliseconds from a key's press to its first auto-repeated press, as the windowing system
// is set up now; 660 (the X server's default) when the platform does not say. GUI thread.
int platform_key_auto_repeat_delay_ms();
