// Where the program runs from and which optional readers it has, fixed once during
// start-up and read-only afterwards. Every layer may read these.
#pragma once

#include <QString>

// The folder that holds the running binary, from its real location (never argv[0] or the
// working directory). Set by init_program_constants(); tools and libraries are looked up here.
extern QString CURRENT_DIR;

// Whether the optional 7z reader and AVIF decoder are available. Settled before the window
// exists; tests may flip them to reach the fallback branches.
extern bool HAS_7Z_READER;
extern bool HAS_AVIF_DECODER;

// The folder of the running binary, read from /proc/self/exe (or the platform's equivalent).
QString program_folder();

// Fixes CURRENT_DIR and the two availability flags. Idempotent.
void init_program_constants();
