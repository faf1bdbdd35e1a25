// Tests of the capture shortcuts: the repair at construction and the binding at start.
#include <QtTest>

#include "app/capture_shortcuts.h"
#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "support/shell_test_support.h"

// Checks what becomes of the stored capture shortcuts when the main window is built: the text left
// in the store and the key sequence each action ends up with. main() isolates the configuration
// before creating the application, and init() empties the store before each test and row. A row
// then seeds the store, builds the window and compares both sides. A second test calls the binding
// step directly. QVariant is declared as a metatype because the data table has columns of that
// type.
Q_DECLARE_METATYPE(QVariant)

class TestShellCaptureShortcuts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, unlike
    // initTestCase(), which runs once.
    void init();
    void stored_and_bound_after_construction_data();
    void stored_and_bound_after_construction();
    void actions_are_window_wide();
};

void TestShellCaptureShortcuts::initTestCase()
{
    init_program_constants();
    register_metatypes();
}

void TestShellCaptureShortcuts::init()
{
    // Without this a sequence seeded by an earlier row would survive, and a case that seeds
    // nothing would no longer start from absent keys.
    clear_program_store();
}

void TestShellCaptureShortcuts::stored_and_bound_after_construction_data()
{
    // The same stored text goes under both keys; an invalid QVariant means "absent".
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("after_full");
    QTest::addColumn<QVariant>("after_crop");
    QTest::addColumn<QString>("bound_full");
    QTest::addColumn<QString>("bound_crop");

    const QVariant absent;
    // The defaults are bound but not written: both keys are still missing afterwards. Absent and
    // empty differ here, as the next row expects the default texts in the store.
    QTest::newRow("absent stays absent") << absent << absent << absent << "Alt+Q" << "Alt+W";
    QTest::newRow("empty") << QVariant("") << QVariant("Alt+Q") << QVariant("Alt+W") << "Alt+Q" << "Alt+W";
    QTest::newRow("blanks") << QVariant("   ") << QVariant("Alt+Q") << QVariant("Alt+W") << "Alt+Q" << "Alt+W";
    // Meta is Qt's name for the Windows key. The sequence is replaced in the store as well as in
    // the binding, and each key gets its own default.
    QTest::newRow("windows key") << QVariant("Meta+Q") << QVariant("Alt+Q") << QVariant("Alt+W") << "Alt+Q"
                                 << "Alt+W";
    QTest::newRow("windows key in a chord") << QVariant("Ctrl+Meta+X") << QVariant("Alt+Q") << QVariant("Alt+W")
                                            << "Alt+Q" << "Alt+W";
    // Kept, and the same keys serve both captures.
    QTest::newRow("ctrl chord for both") << QVariant("Ctrl+Shift+S") << QVariant("Ctrl+Shift+S")
                                         << QVariant("Ctrl+Shift+S") << "Ctrl+Shift+S" << "Ctrl+Shift+S";
    // A two-step sequence holds ", ", which the INI store must keep as one text.
    QTest::newRow("two-step sequence") << QVariant("Ctrl+K, Ctrl+C") << QVariant("Ctrl+K, Ctrl+C")
                                       << QVariant("Ctrl+K, Ctrl+C") << "Ctrl+K, Ctrl+C" << "Ctrl+K, Ctrl+C";
}

void TestShellCaptureShortcuts::stored_and_bound_after_construction()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, after_full);
    QFETCH(QVariant, after_crop);
    QFETCH(QString, bound_full);
    QFETCH(QString, bound_crop);

    // The invalid variant is not seeded, so both keys stay missing. Seeding has to come before the
    // window is built, because the constructor does the repair that is checked below.
    if (stored.isValid())
        seed_program_store({{SettingsKey::KeyShortcutFull, stored}, {SettingsKey::KeyShortcutCrop, stored}});
    Folvane window;
    // Compared as QVariant and not as text, so that a missing key, which is invalid, is told apart
    // from a stored empty text.
    QCOMPARE(stored_value(SettingsKey::KeyShortcutFull), after_full);
    QCOMPARE(stored_value(SettingsKey::KeyShortcutCrop), after_crop);
    // toString() returns the portable form by default, so the expected texts hold whatever the
    // platform or language.
    QCOMPARE(window.action_full_capture->shortcut().toString(), bound_full);
    QCOMPARE(window.action_crop_capture->shortcut().toString(), bound_crop);
}

void TestShellCaptureShortcuts::actions_are_window_wide()
{
    Folvane window;
    // An action's shortcut works only once the action has been added to a widget. Membership in
    // the window is therefore checked along with the context.
    QVERIFY(window.actions().contains(window.action_full_capture));
    QVERIFY(window.actions().contains(window.action_crop_capture));
    QCOMPARE(window.action_full_capture->shortcutContext(), Qt::WindowShortcut);
    QCOMPARE(window.action_crop_capture->shortcutContext(), Qt::WindowShortcut);

    // Each binding replaces both sequences; the rule applies once more at binding.
    window.bind_shortcuts(QStringLiteral("F9"), QStringLiteral("Meta+F9"));
    QCOMPARE(window.action_full_capture->shortcut(), QKeySequence(QStringLiteral("F9")));
    QCOMPARE(window.action_crop_capture->shortcut(), QKeySequence(DEFAULT_CROP_SHORTCUT));
    // Binding writes nothing to the store.
    QCOMPARE(stored_value(SettingsKey::KeyShortcutFull), QVariant());
}

int main(int argc, char* argv[])
{
    // Comes before the QApplication and the first window, so whatever they read from the
    // configuration is read after the isolation.
    isolate_user_configuration();
    QApplication app(argc, argv);
    TestShellCaptureShortcuts test;
    // qExec() returns the number of failed tests, which becomes the exit code, so 0 means that
    // they passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell_capture_shortcuts.moc"
