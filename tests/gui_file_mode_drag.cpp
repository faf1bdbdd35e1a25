// Tests of file-mode drags on a real display: a row dragged from the middle file list onto a
// folder row is moved into that folder, and the list shows what really happened.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/folvane.h"
#include "browser/file_mode_views.h"
#include "support/browser_fixtures.h"
#include "support/file_tree_fixtures.h"

class GuiFileModeDrag : public QObject {
    Q_OBJECT
private slots:
    void a_list_row_dragged_onto_a_folder_row_moves_there_data();
    void a_list_row_dragged_onto_a_folder_row_moves_there();
};

namespace {

QListWidgetItem* row_ending(QListWidget* list, const QString& name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().endsWith(QLatin1Char(' ') + name))
            return list->item(i);
    return nullptr;
}

// Counts the drops that reach a widget.
class DropCounter : public QObject {
public:
    explicit DropCounter(QWidget* target) { target->installEventFilter(this); }
    int drops = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Drop)
            ++drops;
        return false;
    }
};

}  // namespace

void GuiFileModeDrag::a_list_row_dragged_onto_a_folder_row_moves_there_data()
{
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("landed");  // relative; empty = nothing moved
    QTest::newRow("a folder row: moved in, whatever was proposed") << "Sub" << "L/Sub/file.txt";
    QTest::newRow("its own row: the same place, nothing happens") << "file.txt" << "";
}

void GuiFileModeDrag::a_list_row_dragged_onto_a_folder_row_moves_there()
{
    QFETCH(QString, onto);
    QFETCH(QString, landed);
    browser_clear_settings();
    QTemporaryDir work(QDir::homePath() + QStringLiteral("/drag-XXXXXX"));
    const QString root = QDir(work.path()).canonicalPath();
    QVERIFY(write_file_tree(root, {{"L/Sub/", {}}, {"L/file.txt", "f"}}));

    auto w = std::make_unique<Folvane>();
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->update_middle_file_list(root + QStringLiteral("/L"));
    w->btn_file_mode->click();
    QListWidget* list = w->file_list_widget;
    QWidget* viewport = list->viewport();
    const QPoint from = list->visualItemRect(row_ending(list, QStringLiteral("file.txt"))).center();
    const QPoint to = list->visualItemRect(row_ending(list, onto)).center();
    const int rows_before = list->count();
    DropCounter counter(viewport);

    // The drag runs its own event loop once started; the pointer is walked to the target and
    // released from inside it, one single-shot timer a step.
    int step = 0;
    bool released = false;
    std::function<void()> walk = [&] {
        ++step;
        // Sideways first, past the drag distance, then to the target.
        const QPoint mid = from + QPoint(QApplication::startDragDistance() * 4, 0);
        const QPoint at = step <= 5 ? from + (mid - from) * step / 5
                                    : mid + (to - mid) * std::min(step - 5, 5) / 5 + QPoint(0, step > 10 ? 1 : 0);
        if (step == 14) {
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
            released = true;
            return;
        }
        // Scheduled first: the move that starts the drag returns only when the drag ends.
        QTimer::singleShot(30, this, walk);
        QCursor::setPos(viewport->mapToGlobal(at));
        QTest::mouseMove(viewport, at);
    };
    QCursor::setPos(viewport->mapToGlobal(from));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTimer::singleShot(30, this, walk);
    QTRY_VERIFY(released);
    QTRY_COMPARE(counter.drops, 1);
    QTRY_VERIFY(!w->_file_ops_running);

    if (landed.isEmpty()) {
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/L/file.txt")));
        // The source view never takes the row away itself.
        QCOMPARE(list->count(), rows_before);
        QVERIFY(row_ending(list, QStringLiteral("file.txt")));
        return;
    }
    QTRY_VERIFY(QFileInfo::exists(root + QLatin1Char('/') + landed));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/L/file.txt")));
    QTRY_VERIFY(!row_ending(list, QStringLiteral("file.txt")));
    QVERIFY(row_ending(list, QStringLiteral("Sub")));
}

int main(int argc, char** argv)
{
    return browser_test_main<GuiFileModeDrag>(argc, argv);
}

#include "gui_file_mode_drag.moc"
