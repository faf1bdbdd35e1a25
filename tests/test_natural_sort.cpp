// Tests of the natural sort key: number runs by value, text without case, stability.
#include "catalogue/natural_sort.h"

#include <QtTest>

// Checks how names are split into text and number runs and how the resulting keys compare. One
// table compares pairs of names, a second looks inside the key, and the last test sorts a whole
// list. The second explains the first: texts and numbers alternate, starting with a text that may
// be empty.
class TestNaturalSort : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void key_shape_data();
    void key_shape();
    void stable_sort_keeps_equal_keys_in_order();
};

void TestNaturalSort::order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");  // sign of a <=> b

    // This is 39 nines, one less than forty_a, which is 1 and 39 zeros; forty_b is forty_a plus
    // one. None fits in 64 bits, and a double could not tell the last two apart.
    const QString forty_small = QString(39, QLatin1Char('9'));
    const QString forty_a = QStringLiteral("1") + QString(39, QLatin1Char('0'));
    const QString forty_b = QStringLiteral("1") + QString(38, QLatin1Char('0')) + QStringLiteral("1");

    QTest::newRow("9 before 10") << "page9.jpg" << "page10.jpg" << -1;
    QTest::newRow("10 before 100") << "img10" << "img100" << -1;
    QTest::newRow("2 before 10") << "img2" << "img10" << -1;
    QTest::newRow("case ignored") << "Page2.JPG" << "page2.jpg" << 0;
    QTest::newRow("leading zeros ignored") << "007.png" << "7.png" << 0;
    // The key of a has one text and no number, so it runs out first and sorts lower.
    QTest::newRow("prefix first") << "a" << "a1" << -1;
    // A leading digit gives an empty first text, which sorts before any other text, so 1a comes
    // ahead of _a.
    QTest::newRow("digit first before underscore") << "1a" << "_a" << -1;
    QTest::newRow("digit first before letter") << "1a" << "a" << -1;
    QTest::newRow("full-width nine before ten")
        << QStringLiteral("第\uFF19話") << QStringLiteral("第\uFF11\uFF10話") << -1;
    QTest::newRow("full-width equals ascii") << QStringLiteral("p\uFF11\uFF12") << "p12" << 0;
    QTest::newRow("other-script digits") << QStringLiteral("x\u0669") << "x10" << -1;  // Arabic-Indic nine
    QTest::newRow("non-BMP digits") << QStringLiteral("x\U0001D7D7") << "x10" << -1;   // mathematical nine
    // The superscript stays in the text run, so x is compared with x², and the shorter text comes
    // first.
    QTest::newRow("superscript is text") << "x2" << QStringLiteral("x\u00B2") << -1;
    QTest::newRow("circled digit is text") << "x9" << QStringLiteral("x\u2460") << -1;
    QTest::newRow("forty digits by value") << forty_a << forty_b << -1;
    // Compared as plain strings, 999... would land after 100..., so the length of the number has
    // to count.
    QTest::newRow("thirty-nine below forty digits") << forty_small << forty_a << -1;
    QTest::newRow("forty digits with zeros") << (QStringLiteral("000") + forty_a) << forty_a << 0;
    QTest::newRow("empty before everything") << "" << "0" << -1;
    QTest::newRow("empty before text") << "" << "a" << -1;
    QTest::newRow("empty equals empty") << "" << "" << 0;
    // In UTF-16 the emoji starts with the unit D83D, which is below FFFD and would reverse this
    // order.
    QTest::newRow("code points, not UTF-16 units")
        << QStringLiteral("\uFFFD") << QStringLiteral("\U0001F600") << -1;
    QTest::newRow("unicode lower-case") << QStringLiteral("ÉCOLE") << QStringLiteral("école") << 0;
}

void TestNaturalSort::order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    const auto cmp = natural_sort_key(a) <=> natural_sort_key(b);
    const int sign = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
    QCOMPARE(sign, expected);
    const auto reverse = natural_sort_key(b) <=> natural_sort_key(a);
    // Swapping the names must flip the sign, and natural_less must agree with the key comparison.
    QCOMPARE(reverse < 0 ? -1 : (reverse > 0 ? 1 : 0), -expected);
    QCOMPARE(natural_less(a, b), expected < 0);
}

void TestNaturalSort::key_shape_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("numbers");

    QTest::newRow("vol10a") << "vol10a" << QStringList{"vol", "a"} << QStringList{"10"};
    // There is one more text than there are numbers, so a bare number has an empty text on each
    // side.
    QTest::newRow("bare number") << "12" << QStringList{"", ""} << QStringList{"12"};
    QTest::newRow("empty") << "" << QStringList{""} << QStringList{};
    QTest::newRow("superscript only text") << QStringLiteral("x\u00B2") << QStringList{QStringLiteral("x\u00B2")}
                                           << QStringList{};
    QTest::newRow("01 superscript") << QStringLiteral("01\u00B2") << QStringList{"", QStringLiteral("\u00B2")}
                                    << QStringList{"1"};
    // Leading zeros are stripped, and a run of zeros leaves an empty number, which stands for
    // zero.
    QTest::newRow("all zeros") << "a000" << QStringList{"a", ""} << QStringList{""};
}

void TestNaturalSort::key_shape()
{
    QFETCH(QString, value);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, numbers);
    const NaturalSortKey key = natural_sort_key(value);
    // The key stores texts as code points and numbers as digit strings; both become QString lists
    // to match the table columns.
    QStringList got_texts;
    for (const auto& t : key.texts)
        got_texts.append(QString::fromUcs4(t.data(), qsizetype(t.size())));
    QStringList got_numbers;
    for (const auto& n : key.numbers)
        got_numbers.append(QString::fromStdString(n));
    QCOMPARE(got_texts, texts);
    QCOMPARE(got_numbers, numbers);
}

void TestNaturalSort::stable_sort_keeps_equal_keys_in_order()
{
    // Two pairs have equal keys, 007.png with 7.png and Page2.JPG with page2.jpg; each must come
    // out in the order it has here.
    QStringList names{"page10.jpg", "Page2.JPG", "page1.jpg", "page2.jpg", "007.png", "7.png", "a", ""};
    natural_stable_sort(names);
    const QStringList expected{"", "007.png", "7.png", "a", "page1.jpg", "Page2.JPG", "page2.jpg", "page10.jpg"};
    QCOMPARE(names, expected);
}

QTEST_GUILESS_MAIN(TestNaturalSort)
#include "test_natural_sort.moc"
