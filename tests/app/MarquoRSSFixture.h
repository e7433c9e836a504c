#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "AppHarness.h"
#include "board/MarquoSystem.h"
#include "feeds/RSSReader.h"
#include "platform/DocumentFetcher.h"
#include "settings/RSSTimer.h"
#include "settings/TMRData.h"
#include "support/FakeClock.h"

// The controller's tests share this fixture: two served feeds and the harness's objects.

// Fetch limits far beyond any stop bound, so that only an abort ends a trickling fetch in time.
struct LongFetchLimits {
    LongFetchLimits() {
        DocumentFetcher::Limits limits = DocumentFetcher::limits();
        limits.lowSpeedTime = std::chrono::seconds(600);
        limits.totalTimeout = std::chrono::milliseconds(600'000);
        DocumentFetcher::setLimits(limits);
    }
    ~LongFetchLimits() { DocumentFetcher::resetLimits(); }
};

class MarquoRSSTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.serve("/a.xml", "Site A", {"Harbour opens", "Ferry late", "Market day"});
        h.serve("/b.xml", "Site B", {"Only from B"});
    }

    // Starts the display over the stored feeds and waits for the first text.
    void startShowing() {
        h.control().startReadRSS();
        ASSERT_EQ(h.msgList().messageCount(), 3);
        h.control().startDispRSS();
        ASSERT_TRUE(h.waitShown(h.msgList().dispTextWithIndex(0)));
    }

    // A command's read runs on its own thread: its results are applied from the event loop.
    bool readApplied() {
        return h.waitFor([&] { return !h.control().isReading(); });
    }

    AppHarness h;
    RecordingWindows windows;
};
