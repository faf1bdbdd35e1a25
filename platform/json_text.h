// JSON texts of the settings store: order-keeping parse and the one compact ASCII writer.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

// A JSON value whose objects keep their members in insertion order.
using OrderedJson = nlohmann::ordered_json;

enum class JsonReadStatus {
    Ok,
    Malformed,       // the text is not JSON
    NotAnObject,     // JSON, but the top level is not an object
    BadMemberValue,  // an object, but a member value is not of the expected type
    TooDeep,         // arrays and objects nest deeper than JSON_MAX_DEPTH
};

// The deepest nesting of arrays and objects a settings text may have. The texts this
// program writes nest two deep; anything far beyond is not ours and is unreadable.
inline constexpr int JSON_MAX_DEPTH = 64;

struct JsonParseResult {
    JsonReadStatus status = JsonReadStatus::Malformed;
    OrderedJson value;  // null unless status is Ok
    bool ok() const { return status == JsonReadStatus::Ok; }
};

// Parses any JSON text (any top level). Never throws; a text that does not parse gives
// Malformed, one nesting deeper than JSON_MAX_DEPTH gives TooDeep (checked before the
// parse, so no depth ever reaches a recursion). Duplicate member names keep the first one's place and the last one's value.
JsonParseResult parse_json_text(const QString& text);

// Reads a JSON key's value as the settings store hands it back: a map (QVariantMap or
// QVariantHash) is taken as that object directly; any other value is turned into text
// and parsed.
JsonParseResult parse_settings_json(const QVariant& stored);

// Writes value on one line: ", " between members and array elements, ": " after a
// member name, pure ASCII. Every character outside ASCII, and DEL, is a lower-case
// "\uXXXX" escape (a surrogate pair above U+FFFF); quote, backslash, \b \f \n \r \t
// have their short escapes and other control characters "\u00XX".
QString write_json_text(const OrderedJson& value);

// A map that keeps its keys in insertion order: assigning to an existing key keeps its
// place, a new key goes to the end. Lookups are linear; the maps here are small.
template <class V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    bool contains(const QString& key) const { return find(key) != nullptr; }
    const V* find(const QString& key) const {
        for (const Entry& e : entries_)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    V* find(const QString& key) {
        for (Entry& e : entries_)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    V value(const QString& key, const V& fallback = V{}) const {
        const V* v = find(key);
        return v ? *v : fallback;
    }
    void set(const QString& key, V v) {
        if (V* existing = find(key))
            *existing = std::move(v);
        else
            entries_.emplace_back(key, std::move(v));
    }
    bool remove(const QString& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    QStringList keys() const {
        QStringList out;
        for (const Entry& e : entries_)
            out.append(e.first);
        return out;
    }
    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
};

// Quick-access groups: group name to its ordered list of paths.
using QuickAccessGroups = OrderedMap<QStringList>;

template <class V>
struct JsonMapRead {
    JsonReadStatus status = JsonReadStatus::Malformed;
    OrderedMap<V> value;  // empty unless status is Ok
    bool ok() const { return status == JsonReadStatus::Ok; }
};

// A JSON integer within int's range; false (and *out untouched) for anything else.
bool json_integer_to_int(const OrderedJson& v, int* out);

// An object of integer members. Malformed for text that is not JSON, NotAnObject for any
// other top level, BadMemberValue when a member is not an integer within int's range
// (a number with a fraction, a numeric string, a boolean all count as not integers).
JsonMapRead<int> parse_int_map(const OrderedJson& json);
JsonMapRead<int> parse_int_map(const QString& text);
QString write_int_map(const OrderedMap<int>& map);

// An object whose members are arrays of strings. Malformed, NotAnObject as above;
// BadMemberValue when a member is not an array or holds anything but strings.
JsonMapRead<QStringList> parse_string_list_map(const OrderedJson& json);
JsonMapRead<QStringList> parse_string_list_map(const QString& text);
QString write_string_list_map(const OrderedMap<QStringList>& map);
