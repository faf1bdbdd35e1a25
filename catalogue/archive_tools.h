// The external 7z command line, the RAR tool choice and demand, and the extraction path guard.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>


inline constexpr int SEVEN_ZIP_LIST_TIMEOUT_MS = 10000;
inline constexpr int SEVEN_ZIP_EXTRACT_TIMEOUT_MS = 15000;

// Path of the 7z executable, looked up anew at every call; empty when there is none.
QString find_7z_exe();

// Member paths ("/" separated, order of the listing) whose extension is in
// valid_extensions (lower-case, with dot). Empty on any failure or time-out.
// Any thread; blocks until the child ends or the time-out kills it.
QStringList list_files_with_7z_exe(const QString& archive_path, const QSet<QString>& valid_extensions,
                                   int timeout_ms = SEVEN_ZIP_LIST_TIMEOUT_MS);

// The page paths of a technical 7z listing ("-slt"): each member's "Path =" line, unless
// the member's own lines mark it a folder ("Folder = +", or attributes starting with
// "D"), kept when its extension is in valid_extensions. Any thread.
QStringList page_paths_from_7z_listing(const QString& text, const QSet<QString>& valid_extensions);

// The member's bytes as the 7z executable writes them to standard output; empty on any
// failure or time-out. Any thread.
QByteArray extract_file_with_7z_exe(const QString& archive_path, const QString& internal_path,
                                    int timeout_ms = SEVEN_ZIP_EXTRACT_TIMEOUT_MS);

// The real path of internal_path joined under base_dir, or nothing when it lies outside
// the real base_dir; *error then holds "Unsafe archive entry path detected: '<member>'".
std::optional<QString> safe_join_extract_path(const QString& base_dir, const QString& internal_path,
                                              QString* error = nullptr);

// Start-up choice of the RAR tool: "UnRAR", then "unrar" in program_dir (existence only),
// else the reader keeps its default.
void choose_rar_tool_at_startup(const QString& program_dir);

// The RAR tool beside the program as the demand accepts it: the first regular file among
// "UnRAR" and "unrar" in program_dir; empty when none.
QString find_local_unrar_tool(const QString& program_dir);

struct UnrarMissingMessage {
    QString title;
    QString text;
};
UnrarMissingMessage unrar_missing_message(const QString& lang, const QString& folder);

// Before a RAR book is opened: when the tool lies beside the program (CURRENT_DIR), makes
// it the RAR reader's tool and gives nullopt; otherwise gives the warning to show, in the
// language lang, and changes nothing.
std::optional<UnrarMissingMessage> locate_unrar_tool(const QString& lang);
