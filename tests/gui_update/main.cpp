#include <QApplication>

#include <gtest/gtest.h>

#include "runtime/dispatcher.h"

int main(int argc, char** argv) {
    // Test discovery runs this binary without ctest's environment; nothing
    // here needs a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lumeridge::attachDispatcherToGuiThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
