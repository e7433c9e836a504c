/*
 * Scrolls a picture on a thread steered by one atomic state. showString waits for state 0, sets 1
 * and starts showStringThread, which draws each step into a back image and hands it over through
 * publish for frame() to return. stopShowString sets 2, which the thread looks for at each step
 * and in its pauses; it sets 0 as it ends.
 */
#include "render/VirtualLEDScroller.h"

#include "platform/Clock.h"
#include "render/VirtualLEDPicture.h"

namespace {

constexpr auto pollStep = std::chrono::milliseconds(100);
constexpr auto boardUnit = std::chrono::milliseconds(8);
constexpr int defaultSpeed = 3;
constexpr int defaultWait = 10;

}  // namespace

// Pauses count in steps, not in 8 ms units: speed 2, waitBefore 0 and waitAfter 5 give a 16 ms
// step and pauses of 160 and 80 ms. With all three at -1 the step is -8 ms, so steps do not wait,
// yet the pauses come out at +8 ms.
VirtualLEDScroller::Timing VirtualLEDScroller::timingFor(const std::optional<BoardTiming>& board) {
    const auto orDefault = [&](int value, int fallback) { return board && value != 0 ? value : fallback; };
    const int speed = orDefault(board ? board->speed : 0, defaultSpeed);
    const Duration period = boardUnit * speed;
    return Timing{period, period * orDefault(board ? board->waitBefore : 0, defaultWait),
                  period * orDefault(board ? board->waitAfter : 0, defaultWait)};
}

VirtualLEDScroller::VirtualLEDScroller(QSize viewSize) : m_viewSize(viewSize) {
    drawDiodeBoard();
}

VirtualLEDScroller::~VirtualLEDScroller() {
    stopShowString();
    std::lock_guard lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void VirtualLEDScroller::setStepClock(StepClock* clock) {
    m_clock.store(clock);
}

void VirtualLEDScroller::setFrameReady(std::function<void()> callback) {
    std::lock_guard lock(m_frameMutex);
    m_frameReady = std::move(callback);
}

void VirtualLEDScroller::setViewSize(QSize size) {
    {
        std::lock_guard lock(m_frameMutex);
        m_viewSize = size;
    }
    // Outside the lock above, because drawDiodeBoard takes m_frameMutex again through viewSize and
    // publish and would deadlock.
    if (m_state.load() == 0)
        drawDiodeBoard();
}

QSize VirtualLEDScroller::viewSize() const {
    std::lock_guard lock(m_frameMutex);
    return m_viewSize;
}

QImage VirtualLEDScroller::frame() const {
    std::lock_guard lock(m_frameMutex);
    return m_front;
}

void VirtualLEDScroller::drawDiodeBoard() {
    QImage board = VirtualLEDPicture::boardImage(viewSize());
    VirtualLEDPicture::drawDiodeBoard(board);
    publish(board);
}

// After the swap, back holds the former front image, perhaps null or of another size. The callback
// runs outside the lock, so it may call frame() without deadlock.
void VirtualLEDScroller::publish(QImage& back) {
    std::function<void()> frameReady;
    {
        std::lock_guard lock(m_frameMutex);
        std::swap(m_front, back);
        frameReady = m_frameReady;
    }
    if (frameReady)
        frameReady();
}

VirtualLEDScroller::TimePoint VirtualLEDScroller::now() {
    StepClock* clock = m_clock.load();
    return clock ? clock->now() : Clock::steadyNow();
}

void VirtualLEDScroller::sleepUntil(TimePoint deadline) {
    if (StepClock* clock = m_clock.load()) {
        clock->sleepUntil(deadline);
        return;
    }
    std::stop_token stop;
    {
        std::lock_guard lock(m_stopMutex);
        stop = m_scrollStop.get_token();
    }
    Clock::sleepUntil(deadline, stop);
}

// A 250 ms pause sleeps 100, 100 and 50 ms and checks the state before each slice, so a stop is
// noticed even with a StepClock, whose sleep takes no stop token.
bool VirtualLEDScroller::pauseUntil(TimePoint deadline) {
    for (TimePoint t = now(); t < deadline; t = now()) {
        if (m_state.load() == 2)
            return false;
        sleepUntil(std::min(deadline, t + pollStep));
    }
    return m_state.load() != 2;
}

bool VirtualLEDScroller::showString(const QImage& picture, const Timing& timing,
                                    const std::function<bool()>& giveUp, std::stop_token stop) {
    for (;;) {
        if (stop.stop_requested())
            return false;
        {
            // State 1 and the new stop source appear together under this lock; otherwise a stop
            // could see the 1 and send its request to the old source, where it would be lost.
            std::lock_guard stopLock(m_stopMutex);
            int idle = 0;
            if (m_state.compare_exchange_strong(idle, 1)) {
                m_scrollStop = std::stop_source();
                break;
            }
        }
        if (giveUp && giveUp())
            return false;
        Clock::sleepFor(pollStep, stop);
    }
    std::lock_guard lock(m_threadMutex);
    // The previous thread has set the state to 0 as its last act: this join is short.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread(&VirtualLEDScroller::showStringThread, this, picture, timing);
    return true;
}

void VirtualLEDScroller::stopShowString() {
    {
        std::lock_guard lock(m_stopMutex);
        int running = 1;
        if (m_state.compare_exchange_strong(running, 2))
            m_scrollStop.request_stop();
    }
    // The thread's last act sets 0 and wakes this wait.
    std::unique_lock lock(m_idleMutex);
    // Waits for "not 2" rather than for 0: another caller may start a scroll right after the 0,
    // and this wait would then last through that one too.
    m_idle.wait(lock, [this] { return m_state.load() != 2; });
}

bool VirtualLEDScroller::waitUntilIdle(std::stop_token stop) const {
    std::unique_lock lock(m_idleMutex);
    return m_idle.wait(lock, stop, [this] { return m_state.load() == 0; });
}

void VirtualLEDScroller::showStringThread(QImage picture, Timing timing) {
    const QSize size = viewSize();
    QImage back = VirtualLEDPicture::boardImage(size);
    // A board 96 wide and a picture 10 wide give end 106, so x runs 0, 4, ... 104: 27 frames.
    const int end = size.width() + picture.width();

    bool stopped = !pauseUntil(now() + timing.beforeScroll);
    TimePoint deadline = now();
    for (int x = 0; !stopped && x < end; x += VirtualLEDPicture::cellSize) {
        if (m_state.load() == 2) {
            stopped = true;
            break;
        }
        if (!size.isEmpty()) {
            if (back.size() != size)
                back = VirtualLEDPicture::boardImage(size);
            VirtualLEDPicture::drawFrame(back, picture, x);
            publish(back);
        }
        if (timing.stepPeriod > Duration::zero()) {
            deadline += timing.stepPeriod;
            // More than a step behind (the machine was busy): start counting again from now
            // rather than rushing through the missed steps.
            const TimePoint current = now();
            // With 24 ms steps and a deadline of 48, a time of 60 keeps the deadline, so the next
            // step catches up; a time of 80 is past 72 and moves the deadline to 80.
            if (deadline + timing.stepPeriod < current)
                deadline = current;
            pauseUntil(deadline);
        }
    }
    if (!stopped)
        stopped = !pauseUntil(now() + timing.afterScroll);
    if (stopped) {
        QImage board = VirtualLEDPicture::boardImage(size);
        VirtualLEDPicture::drawDiodeBoard(board);
        publish(board);
    }
    {
        // Without this lock the 0 could fall between a waiter's test and its sleep, and the
        // wake-up would be missed.
        std::lock_guard lock(m_idleMutex);
        m_state.store(0);
    }
    m_idle.notify_all();
}
