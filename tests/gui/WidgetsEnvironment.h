/*
 * Creates the QApplication that widget tests need before the first test and destroys it after the
 * last one.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

// One QApplication on the offscreen platform for the whole test program.
class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so both must live as long as it does.
        static int argc = 1;
        static char name[] = "orvanta-gui-test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

inline const auto* const widgetsEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);
