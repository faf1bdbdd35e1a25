// The per-book page history kept as one JSON text in the settings store.
#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The settings key and its default.
inline constexpr char BOOK_PAGE_HISTORY_KEY[] = "book_page_history_json";

// The page history read once and kept. Every call first checks that the store still
// holds the text this object last read or wrote (a pointer check, else one comparison)
// and parses again only when it does not, so a hand edit or another writer is always
// seen; a write then builds the text from the kept members without parsing. GUI thread,
// like the store.
class PageHistory {
public:
    // The page index last shown in the book opened under exactly book_path (no path
    // normalisation). 0 for an empty path, a path without a member, or anything
    // unreadable on the way: a text that does not parse or nests too deep, a top level
    // that is not an object, a member value that does not convert to a non-negative int.
    int load(QSettings& settings, const QString& book_path);

    // Records index for book_path and writes the whole history back: an existing member
    // keeps its place, a new one is appended, every other member is kept as it was. An
    // empty path or a negative index does nothing; a stored value that is not a readable
    // JSON object is left untouched and the save is dropped. A save that would write the
    // text the store already holds writes nothing.
    void save(QSettings& settings, const QString& book_path, int index);

    // save() in two steps: record() keeps the change (constant time: no text is built;
    // like every call it first takes in a value changed behind this object's back), and
    // flush() writes the whole text when a recorded change is not in the store yet.
    void record(QSettings& settings, const QString& book_path, int index);
    void flush(QSettings& settings);
    bool has_unwritten_change() const { return unwritten_; }

    // Gives every member that `new_name` maps to another name that name, as record() keeps a
    // change (flush() writes it): the member keeps its place and its value. A member already
    // under a new name (a book that was replaced, or one kept from earlier) gives way, as does
    // a second member mapped to a name already taken. An unreadable store is left untouched.
    void rename(QSettings& settings, const std::function<std::optional<QString>(const QString& name)>& new_name);

private:
    struct Member {
        QString name;
        QString name_json;   // the name as written: quoted and escaped
        QString value_json;  // the value as written
        int index = 0;       // the value read as a page index; below 0 when it is none
    };

    // Brings the kept members in line with the store; false when its value is unreadable.
    bool refresh(QSettings& settings);
    QString write_text() const;
    void write(QSettings& settings);

    bool readable_ = false;
    bool text_known_ = false;  // text_ is what the store held at the last refresh or write
    bool unwritten_ = false;   // members_ hold a change that text_ does not
    QString text_;
    std::vector<Member> members_;
    QHash<QString, qsizetype> position_;
};

// One-off forms of the two operations, each over a fresh PageHistory.
int load_book_page_history(QSettings& settings, const QString& book_path);
void save_book_page_history(QSettings& settings, const QString& book_path, int index);
