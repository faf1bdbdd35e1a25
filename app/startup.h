// Start-up of the program: process preparation, constants, application object, window.
#pragma once

// Runs the whole program and returns its exit code: the event loop's result, or 1 when
// anything fails before the loop runs. No command-line file or folder is opened.
int run_quillory(int argc, char* argv[]);

// The steps before the application object exists (constants, tool choice, environment).
void prepare_process();

// Settles the application object's start-up configuration (the "Fusion" style).
class QApplication;
void configure_application(QApplication& app);

// Registers the types that cross threads in queued signals. Idempotent.
void register_metatypes();
