#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <stop_token>

#include "render/MarquoBitmap.h"

class LEDOutput;

// "Loading" and a bar that fills as the feeds are read, shown on the board through an LEDOutput.
// Without an output every call does nothing at once, so a bar whose board went away is simply
// off. Each call blocks for the board to be seen (0.1 s to start, 0.5 s a step, 0.6 s the last),
// on the Clock, unless stop is requested: then the call returns at once and sends nothing more.
// Safe to call from one reading thread while the main thread replaces the output or the title.
class MarquoProgress {
public:
    static constexpr int moduleColumns = 32;
    static constexpr int fallbackModules = 4;

    MarquoProgress();  // no output, no title, maximum 100
    explicit MarquoProgress(std::shared_ptr<LEDOutput> system);

    void setSystem(std::shared_ptr<LEDOutput> system);
    std::shared_ptr<LEDOutput> system() const;
    void setTitle(const QString& title);
    QString title() const;
    double maxValue() const;
    void setMaxValue(double maxValue);
    void startAnimation(std::stop_token stop = {});
    void setDoubleValue(double value, std::stop_token stop = {});
    void stopAnimation();

    // The bar for a board of `modules` modules: the title, a solid block for the part done and an
    // outlined box for the rest, together exactly as wide as the board unless the title is wider.
    static std::unique_ptr<MarquoBitmap> composeBar(const MarquoBitmap& title, int modules, double value,
                                                    double maxValue);
    // The filled width F of a bar T columns wide; 0 when the maximum is not above 0.
    static int filledWidth(int total, double value, double maxValue);

private:
    mutable std::mutex m_mutex;  // guards the fields below, never held across a board call
    std::shared_ptr<LEDOutput> m_system;
    QString m_title;
    double m_maxValue = 100.0;
};
