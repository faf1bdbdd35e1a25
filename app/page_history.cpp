// Reading and writing the per-book page history in the settings store.
#include "app/page_history.h"

#include "app/json_text.h"

#include <cmath>
#include <limits>

namespace {

JsonParseResult read_history(QSettings& settings) {
    return parse_settings_json(settings.value(QLatin1String(BOOK_PAGE_HISTORY_KEY), QStringLiteral("{}")));
}

// Members written by this program are integers; a hand-edited store may hold other
// JSON, which is read the lenient way (a number is truncated, a numeric text parsed,
// a boolean is 0 or 1). Anything else, or a value outside int, does not convert.
bool member_to_int(const OrderedJson& v, int* out) {
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    if (v.is_boolean()) {
        *out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (json_integer_to_int(v, out))
        return true;
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        if (!std::isfinite(d) || d < lo || d > hi)
            return false;
        *out = int(d);
        return true;
    }
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
        *out = n;
        return true;
    }
    return false;
}

}  // namespace

int load_book_page_history(QSettings& settings, const QString& book_path) {
    if (book_path.isEmpty())
        return 0;
    const JsonParseResult history = read_history(settings);
    if (!history.ok() || !history.value.is_object())
        return 0;
    const auto it = history.value.find(book_path.toStdString());
    if (it == history.value.end())
        return 0;
    int index = 0;
    // A negative index names no page; it reads as no memory at all.
    if (!member_to_int(*it, &index) || index < 0)
        return 0;
    return index;
}

void save_book_page_history(QSettings& settings, const QString& book_path, int index) {
    if (book_path.isEmpty() || index < 0)
        return;
    JsonParseResult history = read_history(settings);
    if (!history.ok() || !history.value.is_object())
        return;
    history.value[book_path.toStdString()] = index;
    settings.setValue(QLatin1String(BOOK_PAGE_HISTORY_KEY), write_json_text(history.value));
}
