/*
 * Rings through a replaceable function, copied under the lock and called after its release, so a
 * slow player does not hold up setPlay().
 */
#include "messages/ArrivalSound.h"

#include "platform/SoundPlayer.h"
#include "settings/Setup.h"

ArrivalSound::ArrivalSound() : m_play(&SoundPlayer::play) {}

void ArrivalSound::setPlay(Play play) {
    std::lock_guard lock(m_mutex);
    m_play = std::move(play);
}

void ArrivalSound::ring(const Setup* setup) const {
    if (!setup || !setup->playArrivalSound())
        return;
    Play play;
    {
        std::lock_guard lock(m_mutex);
        play = m_play;
    }
    // An empty function means silence.
    if (play)
        play(setup->arrivalSoundName(), setup->playSoundVolume());
}
