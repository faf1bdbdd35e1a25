// Reading and writing the per-book page history in the settings store.
#include "app/page_history.h"

#include "platform/json_text.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Members written by this program are integers; a hand-edited store may hold other
// JSON, which is read the lenient way (a number is truncated, a numeric text parsed,
// a boolean is 0 or 1). Anything else, or a value outside int, does not convert.
bool member_to_int(const OrderedJson& v, int* out) {
    // Both bounds are whole numbers that a double holds exactly. They are checked before the cast
    // because converting a double outside int's range is undefined behaviour.
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    if (v.is_boolean()) {
        *out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (json_integer_to_int(v, out))
        return true;
    if (v.is_number_float()) {
        // Truncating before the range test lets a fraction just past the limit through:
        // 2147483647.9 becomes 2147483647 and is accepted, and -0.5 becomes 0. NaN and infinities
        // fail the finite test.
        const double d = std::trunc(v.get<double>());
        if (!std::isfinite(d) || d < lo || d > hi)
            return false;
        *out = int(d);
        return true;
    }
    if (v.is_string()) {
        bool ok = false;
        // Base 10 is fixed, so " 12 " reads as 12 while "0x10" and "3.7" are refused, although the
        // bare number 3.7 reads as 3.
        const int n = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
        *out = n;
        return true;
    }
    return false;
}

}  // namespace

bool PageHistory::refresh(QSettings& settings) {
    // An absent key reads as an empty object, so a new store counts as readable and can take its
    // first record.
    const QVariant stored = settings.value(QLatin1String(BOOK_PAGE_HISTORY_KEY), QStringLiteral("{}"));
    const bool is_text = stored.typeId() == QMetaType::QString;
    if (is_text && text_known_) {
        const QString text = stored.toString();
        // Equal data pointers mean both strings share one buffer. text_ holds a reference to it,
        // so the address cannot have been reused for other text. An unreadable text also returns
        // here without a second parse.
        if (text.constData() == text_.constData())
            return readable_;
        if (text == text_) {
            // The same text read back from disk: keeping the store's copy makes the next
            // check a pointer comparison again.
            text_ = text;
            return readable_;
        }
    }
    // From here the store's value wins: the members are rebuilt from it, and a recorded change
    // that was not flushed goes with the old ones.
    unwritten_ = false;

    members_.clear();
    position_.clear();
    // A value that is not a string cannot be compared cheaply, so it is parsed again on each call
    // until write() puts a text in its place.
    text_known_ = is_text;
    text_ = is_text ? stored.toString() : QString();
    const JsonParseResult parsed = parse_settings_json(stored);
    readable_ = parsed.ok() && parsed.value.is_object();
    if (!readable_)
        return false;
    members_.reserve(parsed.value.size());
    for (auto it = parsed.value.begin(); it != parsed.value.end(); ++it) {
        Member m;
        m.name = QString::fromStdString(it.key());
        // Name and value are kept in their written form so that write_text() only joins strings. A
        // value that is no page index gets -1 but keeps its text, and so survives the next write.
        m.name_json = write_json_text(OrderedJson(it.key()));
        m.value_json = write_json_text(it.value());
        if (!member_to_int(it.value(), &m.index))
            m.index = -1;
        position_.insert(m.name, qsizetype(members_.size()));
        members_.push_back(std::move(m));
    }
    return true;
}

QString PageHistory::write_text() const {
    // Two for the braces, and four per member for the colon, the comma and their spaces. One
    // member "a" with value 5 reserves 2+3+1+4 = 10 and needs 8, as the last member has no comma.
    qsizetype length = 2;
    for (const Member& m : members_)
        length += m.name_json.size() + m.value_json.size() + 4;
    QString out;
    out.reserve(length);
    out += QLatin1Char('{');
    bool first = true;
    for (const Member& m : members_) {
        if (!first)
            out += QLatin1String(", ");
        first = false;
        out += m.name_json;
        out += QLatin1String(": ");
        out += m.value_json;
    }
    out += QLatin1Char('}');
    return out;
}

int PageHistory::load(QSettings& settings, const QString& book_path) {
    if (book_path.isEmpty() || !refresh(settings))
        return 0;
    const auto it = position_.constFind(book_path);
    if (it == position_.constEnd())
        return 0;
    // A negative index names no page; it reads as no memory at all.
    return std::max(0, members_[size_t(*it)].index);
}

void PageHistory::record(QSettings& settings, const QString& book_path, int index) {
    // refresh() stands last so that an empty path or a negative index returns without reading the
    // store.
    if (book_path.isEmpty() || index < 0 || !refresh(settings))
        return;
    const QString value_json = QString::number(index);
    const auto it = position_.constFind(book_path);
    if (it != position_.constEnd()) {
        Member& m = members_[size_t(*it)];
        // The comparison is on the written text, so a member stored as the string "5" is still
        // rewritten as the number 5.
        if (m.value_json == value_json && (unwritten_ || settings.contains(QLatin1String(BOOK_PAGE_HISTORY_KEY))))
            return;
        m.value_json = value_json;
        m.index = index;
    } else {
        Member m;
        m.name = book_path;
        m.name_json = write_json_text(OrderedJson(book_path.toStdString()));
        m.value_json = value_json;
        m.index = index;
        position_.insert(book_path, qsizetype(members_.size()));
        members_.push_back(std::move(m));
    }
    // text_ stays as the store's text, so the next refresh() still finds a match and keeps this
    // pending change instead of parsing over it.
    unwritten_ = true;
}

void PageHistory::rename(QSettings& settings,
                         const std::function<std::optional<QString>(const QString& name)>& new_name) {
    if (!refresh(settings))
        return;
    std::vector<std::optional<QString>> renamed(members_.size());
    QSet<QString> taken;
    bool any = false;
    for (size_t i = 0; i < members_.size(); ++i) {
        renamed[i] = new_name(members_[i].name);
        // A member mapped to its own name counts as not renamed, so it claims its name in the
        // second pass and yields to a real rename.
        if (renamed[i] && *renamed[i] == members_[i].name)
            renamed[i].reset();
        any = any || renamed[i].has_value();
    }
    if (!any)
        return;
    // Renamed members come first in claiming their names; the rest keep theirs unless taken.
    std::vector<bool> kept(members_.size(), false);
    // With a=1, b=2, c=3 and a mapped to b, this pass gives b to the first member, the next pass
    // finds b taken and keeps only c, and the result is b=1, c=3.
    for (size_t i = 0; i < members_.size(); ++i) {
        if (renamed[i] && !taken.contains(*renamed[i])) {
            taken.insert(*renamed[i]);
            kept[i] = true;
        }
    }
    for (size_t i = 0; i < members_.size(); ++i) {
        if (!renamed[i] && !taken.contains(members_[i].name)) {
            taken.insert(members_[i].name);
            kept[i] = true;
        }
    }
    std::vector<Member> members;
    members.reserve(members_.size());
    position_.clear();
    // Dropped members shift those behind them, so every position is entered anew as an index into
    // the new vector. Only the name is replaced; the value moves along untouched.
    for (size_t i = 0; i < members_.size(); ++i) {
        if (!kept[i])
            continue;
        Member m = std::move(members_[i]);
        if (renamed[i]) {
            m.name = *renamed[i];
            m.name_json = write_json_text(OrderedJson(m.name.toStdString()));
        }
        position_.insert(m.name, qsizetype(members.size()));
        members.push_back(std::move(m));
    }
    members_ = std::move(members);
    unwritten_ = true;
}

void PageHistory::flush(QSettings& settings) {
    write(settings);
}

void PageHistory::write(QSettings& settings) {
    if (!unwritten_)
        return;
    // The string kept in text_ is the one handed to the store, which lets the next refresh()
    // recognise it without parsing.
    text_ = write_text();
    text_known_ = true;
    unwritten_ = false;
    settings.setValue(QLatin1String(BOOK_PAGE_HISTORY_KEY), text_);
}

void PageHistory::save(QSettings& settings, const QString& book_path, int index) {
    record(settings, book_path, index);
    write(settings);
}

// A fresh object has no known text, so each call parses the whole history; repeated calls are
// cheaper on one kept PageHistory.
int load_book_page_history(QSettings& settings, const QString& book_path) {
    PageHistory history;
    return history.load(settings, book_path);
}

void save_book_page_history(QSettings& settings, const QString& book_path, int index) {
    PageHistory history;
    history.save(settings, book_path, index);
}
