#pragma once

#include <QImage>
#include <QSize>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// Scrolls one picture at a time across the on-screen LED board on a thread of its own.
//
// The state is execShowString: 0 idle, 1 a picture is scrolling, 2 a stop is asked for. Starting
// is one test-and-set from 0 to 1, so two callers can never both start a scroll; stopping is a
// compare-and-swap from 1 to 2, so a stop that comes as the scroll ends is never lost. Steps keep
// to absolute deadlines on the monotonic clock: drawing time never stretches a step, and a late
// step does not make the next one late. The thread draws into a back image and swaps it with the
// front one under a lock held only for the swap, so the view never paints a half-drawn frame.
class VirtualLEDScroller {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // Where the scroller reads the time and sleeps; tests replace it to count steps. Without
    // one, the scroller reads and sleeps on Clock.
    class StepClock {
    public:
        virtual ~StepClock() = default;
        virtual TimePoint now() = 0;
        virtual void sleepUntil(TimePoint deadline) = 0;
    };

    struct Timing {
        Duration stepPeriod;    // per 4-point step; not above 0 means no waiting between steps
        Duration beforeScroll;  // pause before the first step
        Duration afterScroll;   // pause after the last step
        bool operator==(const Timing&) const = default;
    };
    // The board's speed and pauses, in its units of 8 ms per speed step; 0 means not set and takes
    // the default (speed 3, pauses 10). No board: all defaults, that is 24 ms steps and 0.24 s
    // pauses. A board that does not answer reports -1, which is used as it is.
    struct BoardTiming {
        int speed = 0;
        int waitBefore = 0;
        int waitAfter = 0;
    };
    static Timing timingFor(const std::optional<BoardTiming>& board);

    explicit VirtualLEDScroller(QSize viewSize = QSize());
    ~VirtualLEDScroller();  // stops a running scroll and waits for its thread
    VirtualLEDScroller(const VirtualLEDScroller&) = delete;
    VirtualLEDScroller& operator=(const VirtualLEDScroller&) = delete;

    void setStepClock(StepClock* clock);  // not owned; null for the real clock
    // Called on the scrolling thread after each new frame (the view queues its repaint).
    void setFrameReady(std::function<void()> callback);
    // The board's size for the next scroll; the empty board is drawn at once when idle.
    void setViewSize(QSize size);
    QSize viewSize() const;

    // Waits while a picture scrolls, then starts this one and returns. The wait polls every
    // 0.1 s and gives up, answering false, as soon as giveUp answers true or stop is requested.
    bool showString(const QImage& picture, const Timing& timing, const std::function<bool()>& giveUp = {},
                    std::stop_token stop = {});
    // Ends a running scroll, leaving the empty board, and returns when it has ended.
    void stopShowString();
    // Returns when no picture scrolls (true) or when stop is requested first (false).
    bool waitUntilIdle(std::stop_token stop) const;
    int execShowString() const { return m_state.load(); }

    // The frame to paint: a copy of the front image, cheap (the pixels are shared until written).
    QImage frame() const;
    // Repaints the empty board (used when idle; the thread does it itself on a stop).
    void drawDiodeBoard();

private:
    void showStringThread(QImage picture, Timing timing);
    // Sleeps until deadline in slices of at most 0.1 s; false when a stop came first.
    bool pauseUntil(TimePoint deadline);
    TimePoint now();
    void sleepUntil(TimePoint deadline);
    void publish(QImage& back);

    std::atomic<int> m_state{0};
    std::atomic<StepClock*> m_clock{nullptr};
    // Requested with the state's 1 -> 2, so a stop ends a pause at once; replaced per scroll.
    std::mutex m_stopMutex;
    std::stop_source m_scrollStop;
    // Told when the thread sets the state back to 0.
    mutable std::mutex m_idleMutex;
    mutable std::condition_variable_any m_idle;

    mutable std::mutex m_frameMutex;  // guards m_front, m_viewSize and m_frameReady
    QImage m_front;
    QSize m_viewSize;
    std::function<void()> m_frameReady;

    std::mutex m_threadMutex;  // one caller at a time joins and replaces the thread
    std::thread m_thread;
};
