// Start-up order: process, facilities, constants, RAR tool, application, window, event loop.
#include "app/startup.h"

#include <QApplication>
#include <QImageReader>
#include <QMessageBox>
#include <QMetaType>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/theme_style.h"
#include "catalogue/archive_tools.h"
#include "platform/log_line.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

void set_app_user_model_id()
{
#ifdef Q_OS_WIN
    // Only a Shell32 that is already loaded is asked; the step never loads it.
    if (HMODULE shell = GetModuleHandleW(L"Shell32.dll")) {
        using SetId = HRESULT(WINAPI*)(PCWSTR);
        if (auto fn = reinterpret_cast<SetId>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")))
            fn(L"Brantwell.Quillory Viewer");
    }
#endif
}

void remove_cwd_from_library_search()
{
#ifdef Q_OS_WIN
    SetDllDirectoryW(L"");
#endif
}

void ensure_standard_streams()
{
#ifdef Q_OS_WIN
    if (!GetStdHandle(STD_INPUT_HANDLE))
        freopen("NUL:", "r", stdin);
    if (!GetStdHandle(STD_OUTPUT_HANDLE))
        freopen("NUL:", "w", stdout);
    if (!GetStdHandle(STD_ERROR_HANDLE))
        freopen("NUL:", "w", stderr);
#endif
}

// Until the event loop runs, a fatal Qt message (no display to connect to, no platform
// plug-in) is a failed start: it ends the process with exit code 1 instead of aborting.
QtMessageHandler handler_before_start = nullptr;

void fatal_start_ends_with_code_1(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && handler_before_start)
        handler_before_start(type, context, message);
    else
        print_error_line(message);
    if (type == QtFatalMsg) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

}  // namespace

void register_metatypes()
{
    qRegisterMetaType<PageNode>("PageNode");
    qRegisterMetaType<PageList>("PageList");
    qRegisterMetaType<ShownPagePicture>("ShownPagePicture");
}

void prepare_process()
{
    set_app_user_model_id();
    remove_cwd_from_library_search();
    ensure_standard_streams();
    init_program_constants();
    // The RAR reader is told which command-line tool to use before any window exists.
    choose_rar_tool_at_startup(CURRENT_DIR);
    // Large scans (9000 x 9000 and beyond) must decode; Qt's default cap is 128 MB.
    QImageReader::setAllocationLimit(1024);
    register_metatypes();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
}

void configure_application(QApplication& app)
{
    Q_UNUSED(app);
    QApplication::setStyle(QStringLiteral("Fusion"));
    install_font_stand_ins();
}

int run_quillory(int argc, char* argv[])
{
    handler_before_start = qInstallMessageHandler(fatal_start_ends_with_code_1);
    try {
        prepare_process();
        QApplication app(argc, argv);
        configure_application(app);
        Folvane window;
        window.show();
        qInstallMessageHandler(handler_before_start);
        return app.exec();
    } catch (const std::exception& error) {
        print_error_line(QByteArray(error.what()));
        return 1;
    } catch (...) {
        print_error_line(QStringLiteral("start-up failed"));
        return 1;
    }
}

bool ensure_unrar_installed(QWidget* parent, const QString& lang)
{
    const std::optional<UnrarMissingMessage> missing = locate_unrar_tool(lang);
    if (!missing)
        return true;
    QMessageBox::warning(parent, missing->title, missing->text, QMessageBox::Ok);
    return false;
}
