/*
 * Draws a loading bar on an LED board by joining the title's bitmap, a solid block and an outlined
 * box into one bitmap, which is sent to the output's buffer and then shown. A step first copies
 * the output, title and maximum out from under the mutex and then draws and pauses with the lock
 * free, so another thread can change them during a slow board call and the next step picks the
 * change up. Without an output a step returns at once, before any pause.
 */
#include "render/MarquoProgress.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <thread>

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

void MarquoProgress::setPause(Pause pause) {
    std::lock_guard lock(m_mutex);
    m_pause = std::move(pause);
}

void MarquoProgress::pause(std::chrono::milliseconds time) const {
    // The callback is copied here and called after the lock is released, so it may itself call the
    // setters; the mutex is not recursive.
    Pause custom;
    {
        std::lock_guard lock(m_mutex);
        custom = m_pause;
    }
    if (custom)
        custom(time);
    else
        std::this_thread::sleep_for(time);
}

void MarquoProgress::startAnimation() {
    const std::shared_ptr<LEDOutput> output = system();
    if (!output)
        return;
    output->sc_clear();
    pause(std::chrono::milliseconds(100));
    setDoubleValue(0.0);
}

void MarquoProgress::stopAnimation() {
    if (const std::shared_ptr<LEDOutput> output = system())
        output->sc_clear();
}

int MarquoProgress::filledWidth(int total, double value, double maxValue) {
    // The negated test also catches a NaN maximum, which would pass a plain check for 0 or less.
    if (!(maxValue > 0.0))
        return 0;
    const double filled = static_cast<double>(total) * value / maxValue;
    if (!std::isfinite(filled))
        return 0;
    // Far beyond any board either way; keeps the conversion defined.
    constexpr double limit = 2.0 * MarquoBitmap::maxWidth;
    // The cast drops the fraction: 1 of 3 over 88 columns is 29.33 and gives 29.
    return static_cast<int>(std::clamp(filled, -limit, limit));
}

std::unique_ptr<MarquoBitmap> MarquoProgress::composeBar(const MarquoBitmap& title, int modules, double value,
                                                         double maxValue) {
    auto bar = std::make_unique<MarquoBitmap>();
    bar->setBitmap(title);
    // A board claiming more modules than a bitmap can hold gets the widest bar there is.
    modules = std::min(modules, MarquoBitmap::maxWidth / moduleColumns + 1);
    // A 40-column title on 4 modules leaves 4 * 32 - 40 = 88 columns; at 25 of 100 the block takes
    // 22 and the box 66.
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

void MarquoProgress::setDoubleValue(double value) {
    // This local pointer keeps the output alive to the end of the step, even if setSystem replaces
    // it meanwhile.
    const std::shared_ptr<LEDOutput> output = system();
    if (!output)
        return;
    const QString text = title();
    const double maximum = maxValue();

    auto titleBitmap = std::make_unique<MarquoBitmap>();
    titleBitmap->setBitmap(output->bitmapWithString(text));
    int modules = output->cmodule();
    // A count below 1 gives no usable width, so the fallback is also set on the output, and both
    // sides then work with 4 modules, 128 columns.
    if (modules < 1) {
        output->cmodule(fallbackModules);
        modules = fallbackModules;
    }
    const std::unique_ptr<MarquoBitmap> bar = composeBar(*titleBitmap, modules, value, maximum);
    output->sendBufferBitmap(*bar);
    output->sc_show();

    pause(std::chrono::milliseconds(500));
    if (value >= maximum)
        pause(std::chrono::milliseconds(100));
}
