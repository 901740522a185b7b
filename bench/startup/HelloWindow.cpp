// A Qt hello window: a label "Hello" and a line edit in a plain window, shown
// until its first paint is done, then the process ends. The reference with
// text beside the bare window: it pays the font set-up and the shaping of its
// two texts, as any window with text does.

#include "FirstPaint.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    layout->addWidget(new QLineEdit(&window));
    window.resize(640, 480);
    return StartupChild::ShowUntilPainted(window);
}
