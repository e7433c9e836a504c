#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/Localization.h"

// One QApplication on the offscreen platform for the whole test program.
class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orvanta-gui-test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // The windows as a Japanese user sees them; a test of another language sets its own.
        Localization::setLanguage(QStringLiteral("ja"));
        Localization::loadForApplication();
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

inline const auto* const widgetsEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);
