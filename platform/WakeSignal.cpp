/*
 * Hands out tickets from one shared stop source; a notify with a ticket out swaps in a fresh
 * source, so later tickets start unfired.
 */
#include "platform/WakeSignal.h"

#include <utility>

std::stop_token WakeSignal::ticket() const {
    std::lock_guard lock(m_mutex);
    m_handedOut = true;
    return m_source.get_token();
}

void WakeSignal::notify() {
    std::stop_source fired;
    {
        std::lock_guard lock(m_mutex);
        if (!m_handedOut)
            return;
        fired = std::exchange(m_source, std::stop_source());
        m_handedOut = false;
    }
    // Outside the lock: the sleepers' wake-ups run here.
    fired.request_stop();
}
