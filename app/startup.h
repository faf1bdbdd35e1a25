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

// Before a RAR book is opened (GUI thread): true when the RAR tool lies beside the
// program (and is now the one used); otherwise shows the warning box in the language
// lang over parent and returns false.
class QString;
class QWidget;
bool ensure_unrar_installed(QWidget* parent, const QString& lang);
