#include <QApplication>
#include <QStringList>

#include "app/program.h"
#include "platform/heap/freed_blocks.h"
#include "platform/heap/huge_page_heap.h"

int main(int argc, char** argv) {
    // Before anything is allocated that the second start would redo.
    lumeridge::platform::restartWithHugePageHeap(argv);
    lumeridge::platform::mergeFreedBlocksAtOnce();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Qt would act on options of its own anywhere on the command line
    // (-platform, -geometry, -reverse, -style, ...), and a file named like
    // one would be taken from the user. The program's command line means
    // only what runProgram reads from it; Qt sees the program's path alone
    // and is configured by its environment variables, as usual.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    lumeridge::Program program;
    return program.runProgram(arguments);
}
