#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>

// Runs every test inside an application object of type App, for the tests whose objects need an
// event loop, fonts or a screen. A GUI application draws on the offscreen platform unless the run
// asks for another (also when the tests are listed at build time, with no display around).
template <class App>
int runQtTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
