// Order-keeping JSON parse, the compact ASCII JSON writer, and the typed maps over them.
#include "platform/json_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// The size goes along with the data, so a U+0000 inside the text does not cut the string short.
std::string to_std(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

QString from_std(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

const char HEX[] = "0123456789abcdef";

void append_unit_escape(QString& out, char16_t unit) {
    out += QLatin1String("\\u");
    out += QLatin1Char(HEX[(unit >> 12) & 0xf]);
    out += QLatin1Char(HEX[(unit >> 8) & 0xf]);
    out += QLatin1Char(HEX[(unit >> 4) & 0xf]);
    out += QLatin1Char(HEX[unit & 0xf]);
}

// Works on UTF-16 units, so a character above U+FFFF comes out as its surrogate pair.
void append_string(QString& out, const QString& s) {
    out += QLatin1Char('"');
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            // The short escapes are dealt with above, so this range catches the remaining control
            // characters, DEL and everything outside ASCII; a slash passes through as it is.
            if (u < 0x20 || u >= 0x7f)
                append_unit_escape(out, u);
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
}

// Appends to the one output string and calls itself for each member or element, so it recurses as
// deep as the value nests. An object holding "a" with the array 1, 2 comes out as {"a": [1, 2]}.
void append_value(QString& out, const OrderedJson& v) {
    switch (v.type()) {
    case OrderedJson::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            // The separator is written before every member but the first, so an empty object gives
            // "{}" and no comma trails.
            if (!first)
                out += QLatin1String(", ");
            first = false;
            append_string(out, from_std(it.key()));
            out += QLatin1String(": ");
            append_value(out, it.value());
        }
        out += QLatin1Char('}');
        break;
    }
    case OrderedJson::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto& element : v) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            append_value(out, element);
        }
        out += QLatin1Char(']');
        break;
    }
    // Strings go through the same escaping as member names; the library's default dump would leave
    // characters outside ASCII unescaped.
    case OrderedJson::value_t::string:
        append_string(out, from_std(v.get_ref<const std::string&>()));
        break;
    default:
        // Numbers, booleans and null are ASCII already; a number parsed from JSON is
        // always finite, so the library's shortest round-trip form is valid JSON.
        out += QString::fromStdString(v.dump());
        break;
    }
}

bool json_to_string_list(const OrderedJson& v, QStringList* out) {
    if (!v.is_array())
        return false;
    // Collected apart from *out, so a wrong element halfway through leaves the caller's list
    // untouched. An empty array is accepted and gives an empty list.
    QStringList items;
    for (const auto& element : v) {
        if (!element.is_string())
            return false;
        items.append(from_std(element.get_ref<const std::string&>()));
    }
    *out = std::move(items);
    return true;
}

// convert takes a member's value and a V to fill, and returns false when the value does not fit.
// One such member fails the whole read: the map built so far is dropped and the result's value
// stays empty.
template <class V, class Convert>
JsonMapRead<V> read_members(const OrderedJson& json, Convert convert) {
    JsonMapRead<V> result;
    if (!json.is_object()) {
        result.status = JsonReadStatus::NotAnObject;
        return result;
    }
    OrderedMap<V> map;
    for (auto it = json.begin(); it != json.end(); ++it) {
        V v{};
        if (!convert(it.value(), &v)) {
            result.status = JsonReadStatus::BadMemberValue;
            return result;
        }
        map.set(from_std(it.key()), std::move(v));
    }
    result.status = JsonReadStatus::Ok;
    result.value = std::move(map);
    return result;
}

// The deepest nesting of brackets outside strings, counted without recursion; stops
// counting once limit is passed.
int bracket_depth(const std::string& text, int limit) {
    // Going byte by byte is enough for UTF-8: the bytes of a character outside ASCII are all 0x80
    // or above, so none can pass for a quote, backslash or bracket. For [{"a": "]"}] the depth
    // goes 1, 2, skips the bracket in the string, and the answer is 2.
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
            break;
        case ']':
        case '}':
            // A stray closing bracket can take the depth below zero and hide nesting that follows,
            // but the parser stops with an error at that same bracket and never gets to the rest.
            --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

// Builds the value in one pass. Members go straight to the end of their object, found
// again through a per-object index, so an object of n members costs O(n), not the O(n^2)
// of inserting each through the ordered map's linear search. Only the innermost open
// container ever grows, so the pointers to the open ones stay valid.
class OrderedDomBuilder : public nlohmann::json_sax<OrderedJson> {
public:
    OrderedJson root;

    // The parser calls these handlers in text order; returning true lets it go on, false ends the
    // parse.
    bool null() override { return put(OrderedJson(nullptr)); }
    bool boolean(bool v) override { return put(OrderedJson(v)); }
    bool number_integer(number_integer_t v) override { return put(OrderedJson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(OrderedJson(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(OrderedJson(v)); }
    bool string(string_t& v) override { return put(OrderedJson(std::move(v))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(OrderedJson::object()); }
    // Kept until the member's value arrives. A nested object has its own entry in open_, so
    // reading it leaves this name alone.
    bool key(string_t& k) override {
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(OrderedJson::array()); }
    bool end_array() override { return close(); }
    // Returning false makes sax_parse return false, which parse_json_text reports as Malformed.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Open {
        OrderedJson* value;
        std::string key;                                      // objects: the member being read
        // Positions, not pointers, because the member vector may move its entries as it grows.
        std::unordered_map<std::string, std::size_t> places;  // objects: member name to place
    };
    // The containers being read, outermost first. Empty means the next value is the top-level one.
    std::vector<Open> open_;

    // Stores v in the innermost open container and returns where it landed, so that open() can go
    // on filling it there. With {"a": 1, "b": 2, "a": 3}, "a" gets place 0 and "b" place 1; the
    // second "a" finds place 0, and the result is {"a": 3, "b": 2}.
    OrderedJson* place(OrderedJson&& v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        Open& top = open_.back();
        if (top.value->is_array()) {
            auto& items = top.value->get_ref<OrderedJson::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        auto& members = top.value->get_ref<OrderedJson::object_t&>();
        using Members = OrderedJson::object_t::Container;
        // Seen as its underlying vector, the ordered map can be indexed by position and appended
        // to without a search.
        auto& plain = static_cast<Members&>(members);
        const auto found = top.places.find(top.key);
        if (found != top.places.end()) {
            // A repeated name keeps the first one's place and takes the last one's value.
            OrderedJson& slot = plain[found->second].second;
            // Replaces the earlier value whole: two objects under the same name are not merged.
            slot = std::move(v);
            return &slot;
        }
        // The size before the append is the position the new member is about to take, so this has
        // to come before emplace_back.
        top.places.emplace(top.key, plain.size());
        plain.emplace_back(top.key, std::move(v));
        return &plain.back().second;
    }
    bool put(OrderedJson&& v) {
        place(std::move(v));
        return true;
    }
    bool open(OrderedJson&& container) {
        // place() runs before the push, while the parent is still the innermost container; the
        // other way round the new container would be looked up in itself.
        open_.push_back(Open{place(std::move(container)), {}, {}});
        return true;
    }
    bool close() {
        // Nothing is copied back, as the container was filled where it stands in its parent.
        open_.pop_back();
        return true;
    }
};

template <class V, class Convert>
JsonMapRead<V> read_members(const QString& text, Convert convert) {
    const JsonParseResult parsed = parse_json_text(text);
    if (!parsed.ok()) {
        JsonMapRead<V> failed;
        failed.status = parsed.status;
        return failed;
    }
    // The parsed value selects the other overload, which checks the top level and converts the
    // members.
    return read_members<V>(parsed.value, convert);
}

}  // namespace

JsonParseResult parse_json_text(const QString& text) {
    // Starts out as Malformed, so the early returns around the parse need not set a status.
    JsonParseResult result;
    const std::string utf8 = to_std(text);
    // Exactly JSON_MAX_DEPTH levels still pass; the count stops at the first bracket beyond.
    if (bracket_depth(utf8, JSON_MAX_DEPTH) > JSON_MAX_DEPTH) {
        result.status = JsonReadStatus::TooDeep;
        return result;
    }
    OrderedDomBuilder builder;
    try {
        // The parser is strict about the end of the text: anything but white space after the first
        // value makes it fail.
        if (!OrderedJson::sax_parse(utf8, &builder))
            return result;
    } catch (const std::exception&) {
        return result;
    }
    result.status = JsonReadStatus::Ok;
    result.value = std::move(builder.root);
    return result;
}

JsonParseResult parse_settings_json(const QVariant& stored) {
    const int type = stored.typeId();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        // A stored map takes a detour through compact JSON text, so it meets the same depth check
        // and parser as a stored string. QJsonObject sorts its keys, so the members arrive in key
        // order.
        const QJsonObject object = type == QMetaType::QVariantMap
                                       ? QJsonObject::fromVariantMap(stored.toMap())
                                       : QJsonObject::fromVariantHash(stored.toHash());
        return parse_json_text(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    return parse_json_text(stored.toString());
}

QString write_json_text(const OrderedJson& value) {
    QString out;
    append_value(out, value);
    return out;
}

bool json_integer_to_int(const OrderedJson& v, int* out) {
    // This test has to come first, because is_number_integer is also true for unsigned values. The
    // parser stores non-negative integers as unsigned: 3000000000 is refused here, being above
    // 2147483647, while -5 takes the branch below.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<int>::max()))
            return false;
        *out = int(n);
        return true;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
        *out = int(n);
        return true;
    }
    // Reached by integers too large for 64 bits as well, since the parser turns those into
    // floating-point numbers.
    return false;
}

JsonMapRead<int> parse_int_map(const OrderedJson& json) {
    return read_members<int>(json, json_integer_to_int);
}

JsonMapRead<int> parse_int_map(const QString& text) {
    return read_members<int>(text, json_integer_to_int);
}

QString write_int_map(const OrderedMap<int>& map) {
    // Made an object explicitly, so an empty map is written as "{}" and not as null.
    OrderedJson json = OrderedJson::object();
    for (const auto& [key, n] : map)
        json[to_std(key)] = n;
    return write_json_text(json);
}

JsonMapRead<QStringList> parse_string_list_map(const OrderedJson& json) {
    return read_members<QStringList>(json, json_to_string_list);
}

JsonMapRead<QStringList> parse_string_list_map(const QString& text) {
    return read_members<QStringList>(text, json_to_string_list);
}

QString write_string_list_map(const OrderedMap<QStringList>& map) {
    OrderedJson json = OrderedJson::object();
    for (const auto& [key, items] : map) {
        // Likewise an explicit array: a group without items is written as "[]", which
        // parse_string_list_map accepts, where null would give BadMemberValue.
        OrderedJson array = OrderedJson::array();
        for (const QString& item : items)
            array.push_back(to_std(item));
        json[to_std(key)] = std::move(array);
    }
    return write_json_text(json);
}
