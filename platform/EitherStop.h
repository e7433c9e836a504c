#pragma once

#include <stop_token>

// One stop token that is requested as soon as either of two is: for a wait that ends on the
// caller's stop or on a cause of its own. It must outlive every use of token().
class EitherStop {
public:
    EitherStop(const std::stop_token& first, const std::stop_token& second)
        : m_onFirst(first, Request{&m_source}), m_onSecond(second, Request{&m_source}) {}
    EitherStop(const EitherStop&) = delete;
    EitherStop& operator=(const EitherStop&) = delete;

    std::stop_token token() const { return m_source.get_token(); }

private:
    struct Request {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };

    std::stop_source m_source;
    std::stop_callback<Request> m_onFirst;
    std::stop_callback<Request> m_onSecond;
};
