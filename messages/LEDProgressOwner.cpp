/*
 * Shows how far a read has come as a bar on the LED board. The bar draws through an adapter that
 * asks the message list for the current driver at each call, so it holds no fixed driver of its
 * own. start, move and stop go through enabledBar, which checks the options and the output each
 * time and does nothing more when the bar is switched off.
 */
#include "messages/LEDProgressOwner.h"

#include "board/MarquoSystem.h"
#include "messages/MessageList.h"
#include "render/LEDOutput.h"
#include "render/MarquoProgress.h"
#include "settings/Setup.h"

namespace {

// The bar's view of the board: the preferences' driver looked up at every call.
class DriverLEDOutput : public LEDOutput {
public:
    explicit DriverLEDOutput(const MessageList& list) : m_list(list) {}

    const MarquoBitmap& bitmapWithString(const QString& string) override {
        // The bitmap lives in the driver: keep that driver until the next call.
        m_rendering = m_list.ledSystem();
        // The result is a reference, so the case without a driver needs a member to refer to
        // rather than a temporary.
        return m_rendering ? m_rendering->bitmapWithString(string) : m_empty;
    }
    int cmodule() override {
        const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem();
        // -1 tells the bar that there is no driver to ask.
        return driver ? driver->cmodule() : -1;
    }
    bool cmodule(int count) override {
        return withDriver([count](MarquoSystem& d) { d.cmodule(count); });
    }
    bool sendBufferBitmap(const MarquoBitmap& bitmap) override {
        return withDriver([&bitmap](MarquoSystem& d) { d.sendBufferBitmap(bitmap); });
    }
    bool sc_show() override {
        return withDriver([](MarquoSystem& d) { d.sc_show(); });
    }
    bool sc_clear() override {
        return withDriver([](MarquoSystem& d) { d.sc_clear(); });
    }

private:
    // The local shared_ptr keeps the driver alive while the command runs, even if the preferences
    // replace it meanwhile. The result says whether a driver was there, not whether the board
    // carried out the command.
    template <class Command>
    bool withDriver(Command command) {
        const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem();
        if (driver)
            command(*driver);
        return bool(driver);
    }

    const MessageList& m_list;
    std::shared_ptr<MarquoSystem> m_rendering;
    MarquoBitmap m_empty;
};

}  // namespace

void LEDProgressOwner::createProgressBar() {
    std::shared_ptr<MarquoProgress> bar =
        m_list.ledSystem() ? std::make_shared<MarquoProgress>(std::make_shared<DriverLEDOutput>(m_list))
                           : std::make_shared<MarquoProgress>();
    // The new bar is built before the lock is taken, so m_mutex covers just the exchange of the
    // pointer.
    std::lock_guard lock(m_mutex);
    m_bar = std::move(bar);
}

std::shared_ptr<MarquoProgress> LEDProgressOwner::enabledBar() const {
    // A non-empty information title is shown by the title thread during the read, so the bar
    // leaves the output to it.
    if (m_list.dispInfo()) {
        const QStringList info = m_list.infoMessages();
        if (!info.isEmpty() && !info.first().isEmpty())
            return nullptr;
    }
    const Setup* setup = m_list.setup();
    const MessageList::Control* control = m_list.control();
    if (!setup || !setup->dispProgress() || !control || !control->isOutputLED())
        return nullptr;
    // No bar (it is made only when the board is the output at start-up) is a bar switched off.
    std::lock_guard lock(m_mutex);
    // The caller gets a shared copy, so a bar replaced by createProgressBar during a call lives
    // until that call ends.
    return m_bar;
}

void LEDProgressOwner::start(double maximum, std::stop_token stop) {
    if (const std::shared_ptr<MarquoProgress> bar = enabledBar()) {
        bar->setTitle(QStringLiteral("Loading"));
        bar->setMaxValue(maximum);
        bar->startAnimation(stop);
    }
}

void LEDProgressOwner::move(double value, std::stop_token stop) {
    if (const std::shared_ptr<MarquoProgress> bar = enabledBar())
        bar->setDoubleValue(value, stop);
}

void LEDProgressOwner::stop() {
    if (const std::shared_ptr<MarquoProgress> bar = enabledBar())
        bar->stopAnimation();
}
