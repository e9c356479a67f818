#include <QApplication>
#include <QStringList>

#include "app/startup.h"
#include "platform/heap/freed_blocks.h"
#include "platform/heap/huge_page_heap.h"

int main(int argc, char** argv) {
    // Before anything is allocated that the second start would redo.
    lumeridge::platform::restartWithHugePageHeap(argv);
    lumeridge::platform::mergeFreedBlocksAtOnce();
    // Taken before QApplication removes the arguments it understands itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    return lumeridge::runProgram(arguments);
}
