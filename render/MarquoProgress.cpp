/*
 * Draws a loading bar on an LED board: the title and the bar are composed into one bitmap, sent to
 * the output and shown. Each board call takes its own shared reference to the output under the
 * mutex and then works without the lock, so a setter on another thread need not wait for the
 * pauses. A caller runs startAnimation, then setDoubleValue as the work advances, and
 * stopAnimation to clear the board.
 */
#include "render/MarquoProgress.h"

#include <QRectF>
#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "render/LEDOutput.h"

MarquoProgress::MarquoProgress() = default;

MarquoProgress::MarquoProgress(std::shared_ptr<LEDOutput> system) : m_system(std::move(system)) {}

void MarquoProgress::setSystem(std::shared_ptr<LEDOutput> system) {
    std::lock_guard lock(m_mutex);
    m_system = std::move(system);
}

std::shared_ptr<LEDOutput> MarquoProgress::system() const {
    std::lock_guard lock(m_mutex);
    return m_system;
}

void MarquoProgress::setTitle(const QString& title) {
    std::lock_guard lock(m_mutex);
    m_title = title;
}

QString MarquoProgress::title() const {
    std::lock_guard lock(m_mutex);
    return m_title;
}

double MarquoProgress::maxValue() const {
    std::lock_guard lock(m_mutex);
    return m_maxValue;
}

void MarquoProgress::setMaxValue(double maxValue) {
    std::lock_guard lock(m_mutex);
    m_maxValue = maxValue;
}

void MarquoProgress::startAnimation(std::stop_token stop) {
    const std::shared_ptr<LEDOutput> output = system();
    if (!output || stop.stop_requested())
        return;
    output->sc_clear();
    // The empty bar follows only when sleepFor answers true; setDoubleValue fetches the output
    // anew, so one replaced during the pause gets the bar.
    if (Clock::sleepFor(std::chrono::milliseconds(100), stop))
        setDoubleValue(0.0, stop);
}

void MarquoProgress::stopAnimation() {
    if (const std::shared_ptr<LEDOutput> output = system())
        output->sc_clear();
}

int MarquoProgress::filledWidth(int total, double value, double maxValue) {
    // Negated so that a NaN maximum also gives 0.
    if (!(maxValue > 0.0))
        return 0;
    // Computed in doubles and truncated toward zero below: 100 columns at value 1 of 3 give 33.
    const double filled = static_cast<double>(total) * value / maxValue;
    if (!std::isfinite(filled))
        return 0;
    // Far beyond any board either way; keeps the conversion defined.
    constexpr double limit = 2.0 * MarquoBitmap::maxWidth;
    return static_cast<int>(std::clamp(filled, -limit, limit));
}

std::unique_ptr<MarquoBitmap> MarquoProgress::composeBar(const MarquoBitmap& title, int modules, double value,
                                                         double maxValue) {
    auto bar = std::make_unique<MarquoBitmap>();
    bar->setBitmap(title);
    // A board claiming more modules than a bitmap can hold gets the widest bar there is.
    modules = std::min(modules, MarquoBitmap::maxWidth / moduleColumns + 1);
    // With 4 modules and a title 28 columns wide, 128 - 28 = 100 columns remain; value 25 of 100
    // fills 25 and outlines 75. A piece of zero width is left out, so a full bar has no outlined
    // box.
    const int total = moduleColumns * modules - title.width();
    const int filled = filledWidth(total, value, maxValue);
    auto part = std::make_unique<MarquoBitmap>();
    if (filled != 0) {
        part->fillRect(QRectF(0, 0, filled, MarquoBitmap::maxHeight));
        bar->appendBitmap(*part);
    }
    if (total - filled != 0) {
        part->lineRect(QRectF(0, 0, total - filled, MarquoBitmap::maxHeight));
        bar->appendBitmap(*part);
    }
    return bar;
}

void MarquoProgress::setDoubleValue(double value, std::stop_token stop) {
    const std::shared_ptr<LEDOutput> output = system();
    if (!output || stop.stop_requested())
        return;
    const QString text = title();
    const double maximum = maxValue();

    auto titleBitmap = std::make_unique<MarquoBitmap>();
    titleBitmap->setBitmap(output->bitmapWithString(text));
    int modules = output->cmodule();
    if (modules < 1) {
        output->cmodule(fallbackModules);
        modules = fallbackModules;
    }
    const std::unique_ptr<MarquoBitmap> bar = composeBar(*titleBitmap, modules, value, maximum);
    output->sendBufferBitmap(*bar);
    output->sc_show();

    // The finished bar stays 100 ms longer, unless the first pause was cut short.
    if (Clock::sleepFor(std::chrono::milliseconds(500), stop) && value >= maximum)
        Clock::sleepFor(std::chrono::milliseconds(100), stop);
}
