#pragma once

#include <QString>
#include <functional>
#include <mutex>

class Setup;

// The sound a new message rings with when it is shown, as the preferences ask. Never waits.
class ArrivalSound {
public:
    using Play = std::function<bool(const QString& name, double volume)>;

    ArrivalSound();
    // The default is SoundPlayer::play.
    void setPlay(Play play);
    // Plays the preferences' arrival sound when they ask for one; none without preferences.
    void ring(const Setup* setup) const;

private:
    mutable std::mutex m_mutex;
    Play m_play;
};
