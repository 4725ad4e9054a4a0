/*
 * Keeps virtual time and a map of one-shot timers; advance() steps from one due time to the next,
 * so a callback sees now() at its own due time.
 */
#pragma once
// A clock for the player view that moves only when the test says; due timers fire in order as it
// passes them.
#include "features/playback/software_player_view_state.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

class ManualPlayerViewClock final : public PlayerViewClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }
    TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_timers[++m_lastId] = {m_now + delay, std::move(fire)};
        return m_lastId;
    }
    void cancelTimer(TimerId id) override { m_timers.erase(id); }

    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds end = m_now + by;
        while (true) {
            // Searched afresh each round because callbacks may start timers: in advance(100) from
            // 0, one due at 40 that starts another for 30 gets it fired at 70. Ties go to the
            // lower id.
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                         [](const auto &a, const auto &b) { return a.second.due < b.second.due; });
            if (next == m_timers.end() || next->second.due > end)
                break;
            m_now = next->second.due;
            // Taken out before the call, so the callback can cancel its own id harmlessly.
            auto fire = std::move(next->second.fire);
            m_timers.erase(next);
            fire();
        }
        m_now = end;
    }

private:
    struct Timer {
        std::chrono::milliseconds due;
        std::function<void()> fire;
    };
    std::chrono::milliseconds m_now{0};
    TimerId m_lastId = 0;
    std::map<TimerId, Timer> m_timers;
};
