// The launch benchmark's reference: a bare Qt widgets window of the reader's title and size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillory Viewer v4.6.0"));
    window.resize(1400, 900);
    window.show();
    return app.exec();
}
