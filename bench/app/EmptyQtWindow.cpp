// The baseline of the start-up measurement: the smallest Qt program that paints a window of
// the login form's size in the middle of the screen.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(55, 55, 55));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(560, 330);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.move(screen.center() - QPoint(280, 165));
    window.show();
    return app.exec();
}
