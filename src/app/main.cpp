#include <QApplication>
#include <QStringList>

#include "app/startup.h"

int main(int argc, char** argv) {
    // Taken before QApplication removes the arguments it understands itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    return lumeridge::runProgram(arguments);
}
