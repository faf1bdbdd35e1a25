// Tests of the order-keeping JSON parse, the compact ASCII writer and the typed maps.
#include "platform/json_text.h"

#include <QtTest>

// Feeds JSON text through the parser and back through the writer, and checks the typed readers for
// int maps and string-list maps built on the same text. Failures come back as a status beside an
// empty value, so the tests compare statuses and expect no exceptions. Most checks compare written
// text, which pins member order, spacing and escapes all at once. The tables store the status as
// an int, so the enum needs no registration with Qt's meta-type system.
class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    void written_form_data();
    void written_form();
    void parse_failures_are_values_data();
    void parse_failures_are_values();
    void member_order_and_duplicates();
    void settings_value_forms();
    void int_map_data();
    void int_map();
    void string_list_map_data();
    void string_list_map();
    void string_list_map_written_form();
    void ordered_map_assignment_keeps_place();
    void nesting_depth_is_bounded_data();
    void nesting_depth_is_bounded();
};

void TestJsonText::written_form_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // A character beyond U+FFFF is written as two escapes, its UTF-16 surrogate pair: U+1F600
    // becomes d83d and de00. Object keys are escaped in the same way as values.
    QTest::newRow("non-ASCII and astral")
        << QStringLiteral("{\"漫画/😀.zip\":12,\"a\":3}")
        << QStringLiteral(R"({"\u6f2b\u753b/\ud83d\ude00.zip": 12, "a": 3})");
    // The raw literal hands the parser the escapes themselves, not the characters. Control
    // characters with a short form use it, the others use four hex digits; DEL is escaped too,
    // while the slash stays bare.
    QTest::newRow("short escapes, controls, DEL, BOM")
        << QStringLiteral(R"("\u0001\u001f\u007f\"\\/\b\f\n\r\t é\ufeff\uffff")")
        << QStringLiteral(R"("\u0001\u001f\u007f\"\\/\b\f\n\r\t \u00e9\ufeff\uffff")");
    QTest::newRow("upper-case escapes come out lower-case")
        << QStringLiteral(R"(["\u00E9\uD83D\uDE00"])") << QStringLiteral(R"(["\u00e9\ud83d\ude00"])");
    // A number keeps its kind: 1.0 must not shrink to 1, or it would read back as an integer. 1e20
    // comes out as 1e+20, and a space follows each comma and colon.
    QTest::newRow("nested values and numbers")
        << QStringLiteral(R"({"a":[1,"x",null,true,false,2.5,-7,1.0,1e20,0.1],"b":{},"c":[]})")
        << QStringLiteral(R"({"a": [1, "x", null, true, false, 2.5, -7, 1.0, 1e+20, 0.1], "b": {}, "c": []})");
    QTest::newRow("white space dropped")
        << QStringLiteral(" {\n  \"k\" :\t[ ]\n} ") << QStringLiteral(R"({"k": []})");
    QTest::newRow("empty object") << QStringLiteral("{}") << QStringLiteral("{}");
}

void TestJsonText::written_form() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const JsonParseResult parsed = parse_json_text(input);
    QVERIFY(parsed.ok());
    const QString written = write_json_text(parsed.value);
    QCOMPARE(written, expected);
    // The upper bound leaves out 0x7f, so an unescaped DEL fails here as well as any non-ASCII
    // character.
    for (const QChar ch : written)
        QVERIFY(ch.unicode() >= 0x20 && ch.unicode() < 0x7f);
    // What we write reads back to the same value.
    QCOMPARE(write_json_text(parse_json_text(written).value), expected);
}

void TestJsonText::parse_failures_are_values_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("unterminated") << QStringLiteral("{\"a\": 1");
    QTest::newRow("single quotes") << QStringLiteral("{'a': 1}");
    QTest::newRow("trailing garbage") << QStringLiteral("{} x");
    QTest::newRow("trailing comma") << QStringLiteral("{\"a\": 1,}");
    // The syntax is valid, but 1e999 is beyond the range of a double, and the parser must report
    // that instead of giving infinity.
    QTest::newRow("number overflow") << QStringLiteral("[1e999]");
    QTest::newRow("bare word") << QStringLiteral("hello");
}

void TestJsonText::parse_failures_are_values() {
    QFETCH(QString, text);
    const JsonParseResult parsed = parse_json_text(text);
    QCOMPARE(parsed.status, JsonReadStatus::Malformed);
    QVERIFY(parsed.value.is_null());
    // The typed readers must pass on Malformed for broken text and not report it as a wrong shape
    // such as NotAnObject.
    QCOMPARE(parse_int_map(text).status, JsonReadStatus::Malformed);
    QCOMPARE(parse_string_list_map(text).status, JsonReadStatus::Malformed);
}

void TestJsonText::member_order_and_duplicates() {
    const JsonParseResult parsed = parse_json_text(QStringLiteral(R"({"z": 1, "a": 2, "m": 3, "a": 4})"));
    QVERIFY(parsed.ok());
    // A repeated name keeps its first place and takes the last value.
    QCOMPARE(write_json_text(parsed.value), QStringLiteral(R"({"z": 1, "a": 4, "m": 3})"));
}

// A settings value may arrive as a map, as JSON text or as a plain number. A string is parsed as
// JSON, not wrapped as a JSON string, and an invalid QVariant counts as malformed.
void TestJsonText::settings_value_forms() {
    QVariantMap map;
    map.insert(QStringLiteral("b"), 2);
    map.insert(QStringLiteral("漫画"), 1);
    const JsonParseResult from_map = parse_settings_json(map);
    QVERIFY(from_map.ok());
    QVERIFY(from_map.value.is_object());
    QCOMPARE(from_map.value.size(), size_t(2));
    // Object keys are looked up as UTF-8, which is what toStdString produces.
    QCOMPARE(from_map.value.at(QStringLiteral("漫画").toStdString()).get<int>(), 1);

    const JsonParseResult from_text = parse_settings_json(QStringLiteral(R"({"x": [1]})"));
    QVERIFY(from_text.ok());
    QCOMPARE(write_json_text(from_text.value), QStringLiteral(R"({"x": [1]})"));

    const JsonParseResult from_int = parse_settings_json(5);
    QVERIFY(from_int.ok());
    QVERIFY(from_int.value.is_number());

    QCOMPARE(parse_settings_json(QVariant()).status, JsonReadStatus::Malformed);
}

void TestJsonText::int_map_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("ordered") << R"({"b": 1, "a": 0, "c": 2147483647})" << int(JsonReadStatus::Ok)
                             << QStringList{"b", "a", "c"};
    QTest::newRow("empty object") << "{}" << int(JsonReadStatus::Ok) << QStringList{};
    QTest::newRow("array top level") << "[1, 2]" << int(JsonReadStatus::NotAnObject) << QStringList{};
    // The whole document is a JSON string whose content happens to look like an object; it must
    // not be unpacked a second time.
    QTest::newRow("string top level") << R"("{}")" << int(JsonReadStatus::NotAnObject) << QStringList{};
    QTest::newRow("fraction") << R"({"a": 1.5})" << int(JsonReadStatus::BadMemberValue) << QStringList{};
    QTest::newRow("numeric text") << R"({"a": "1"})" << int(JsonReadStatus::BadMemberValue) << QStringList{};
    // This is one more than the largest 32-bit int, 2147483647, which the first row accepts; it
    // must be refused, not wrapped to a negative number.
    QTest::newRow("beyond int") << R"({"a": 2147483648})" << int(JsonReadStatus::BadMemberValue) << QStringList{};
    QTest::newRow("null") << R"({"a": null})" << int(JsonReadStatus::BadMemberValue) << QStringList{};
}

void TestJsonText::int_map() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QStringList, keys);
    const JsonMapRead<int> read = parse_int_map(text);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.value.keys(), keys);
    // A failed read has nothing to write back. On success the typed writer must give the same text
    // as the general one.
    if (read.ok())
        QCOMPARE(write_int_map(read.value), write_json_text(parse_json_text(text).value));
}

void TestJsonText::string_list_map_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("ordered groups") << R"({"g2": ["p", "q"], "g1": []})" << int(JsonReadStatus::Ok)
                                    << QStringList{"g2", "g1"};
    QTest::newRow("array top level") << R"([["p"]])" << int(JsonReadStatus::NotAnObject) << QStringList{};
    QTest::newRow("member not an array") << R"({"g": "p"})" << int(JsonReadStatus::BadMemberValue) << QStringList{};
    // One bad item fails the whole read, and the group is not returned with only its good items.
    QTest::newRow("item not a string") << R"({"g": ["p", 1]})" << int(JsonReadStatus::BadMemberValue)
                                       << QStringList{};
}

void TestJsonText::string_list_map() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QStringList, keys);
    const JsonMapRead<QStringList> read = parse_string_list_map(text);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.value.keys(), keys);
}

void TestJsonText::string_list_map_written_form() {
    QuickAccessGroups groups;
    groups.set(QStringLiteral("Home (ホーム)"), {QStringLiteral("/home/u"), QStringLiteral("C:\\x\\y")});
    groups.set(QStringLiteral("クイックアクセス 2"), {});
    const QString written = write_string_list_map(groups);
    // The raw strings need the delimiter j because the text contains a closing bracket followed by
    // a quote, which would end a plain raw string early. The empty group must survive as an empty
    // array.
    QCOMPARE(written, QStringLiteral(R"j({"Home (\u30db\u30fc\u30e0)": ["/home/u", "C:\\x\\y"], )j"
                                     R"j("\u30af\u30a4\u30c3\u30af\u30a2\u30af\u30bb\u30b9 2": []})j"));
    const JsonMapRead<QStringList> back = parse_string_list_map(written);
    QVERIFY(back.ok());
    QVERIFY(back.value == groups);
}

void TestJsonText::ordered_map_assignment_keeps_place() {
    OrderedMap<int> map;
    map.set(QStringLiteral("a"), 1);
    map.set(QStringLiteral("b"), 2);
    // Setting an existing key replaces its value but leaves it in first place, ahead of b.
    map.set(QStringLiteral("a"), 3);
    map.set(QStringLiteral("c"), 4);
    QCOMPARE(map.keys(), (QStringList{"a", "b", "c"}));
    QCOMPARE(map.value(QStringLiteral("a")), 3);
    QCOMPARE(write_int_map(map), QStringLiteral(R"({"a": 3, "b": 2, "c": 4})"));
    QVERIFY(map.remove(QStringLiteral("b")));
    // Removing a key that is already gone reports false and leaves the map as it was.
    QVERIFY(!map.remove(QStringLiteral("b")));
    QCOMPARE(map.keys(), (QStringList{"a", "c"}));
}

void TestJsonText::nesting_depth_is_bounded_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    auto nest = [](int depth, QChar open, QChar close, const QString& core) {
        return QString(depth, open) + core + QString(depth, close);
    };
    const int ok = int(JsonReadStatus::Ok);
    const int deep = int(JsonReadStatus::TooDeep);
    QTest::newRow("arrays at the bound") << nest(JSON_MAX_DEPTH, u'[', u']', "1") << ok;
    // The bound is inclusive: JSON_MAX_DEPTH levels parse, and one more is refused.
    QTest::newRow("arrays one past it") << nest(JSON_MAX_DEPTH + 1, u'[', u']', "1") << deep;
    QTest::newRow("arrays 200,000 deep") << nest(200000, u'[', u']', "") << deep;
    // This text is also unterminated, yet the depth must be reported, so the limit has to act
    // before the parser reaches the missing brackets.
    QTest::newRow("unclosed arrays 200,000 deep") << QString(200000, u'[') << deep;
    QString objects;
    for (int i = 0; i < 100000; ++i)
        objects += QStringLiteral(R"({"a":)");
    QTest::newRow("objects 100,000 deep") << objects + "1" + QString(100000, u'}') << deep;
    QTest::newRow("history member nesting deep")
        << QStringLiteral(R"({"/a": )") + nest(150000, u'[', u']', "") + "}" << deep;
    // The real depth is 1. The escaped quote in the key matters: a scan that took it for the end
    // of the string would be out of step from there on and count the 100,000 brackets as nesting.
    QTest::newRow("brackets inside strings do not nest")
        << QStringLiteral(R"({"/[[\"[[": ")") + QString(100000, u'[') + R"("})" << ok;
}

void TestJsonText::nesting_depth_is_bounded() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QCOMPARE(int(parse_json_text(text).status), status);
    // On the Ok rows the typed readers would answer differently, since an array is NotAnObject and
    // a string member is a bad value, so only failures are compared.
    if (status != int(JsonReadStatus::Ok)) {
        QCOMPARE(int(parse_int_map(text).status), status);
        QCOMPARE(int(parse_string_list_map(text).status), status);
    }
}

QTEST_GUILESS_MAIN(TestJsonText)
#include "test_json_text.moc"
