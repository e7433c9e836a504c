#pragma once

#include <unistd.h>

#include <utility>

// Owns one file descriptor and closes it when it goes. Move-only; -1 means none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    explicit operator bool() const { return isValid(); }

    // Hands the descriptor over without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes what is held and takes fd. Answers close()'s result (0 when nothing was held), since
    // a failed close can be the first word of a lost write.
    int reset(int fd = -1) {
        const int old = std::exchange(m_fd, fd);
        return old >= 0 ? ::close(old) : 0;
    }

private:
    int m_fd = -1;
};
