// The one schedule of the PC's future events. Every part that will do
// something at a moment of its own (the timer's next edge, a stall's start,
// the typist's next press, the end of a key-script wait, the time limit)
// registers with it; a driver asks for the next moment and, once its clock
// has reached it, lets every source take what fell due.
//
// Waiting: while the program only waits (idle skipping, a wait for a key),
// some sources do not count (a masked timer, a key script that is not
// waiting), and a source whose event only stops the clock (a stall) ends no
// wait: when nothing else is ahead, the wait has no next event (Never), and
// the driver knows it can never end.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <array>
#include <functional>

#include "bench/time.hpp"

namespace Bench {

struct EventSource {
    virtual ~EventSource() = default;
    // The next moment it acts, or Never.
    virtual Picoseconds NextEvent(bool waiting) const = 0;
    // Takes what fell due by now; gives the time it took the PC (a stall's
    // length), zero for an event that takes none.
    virtual Picoseconds Fire(Picoseconds now) = 0;
    // Whether its event can end a wait.
    virtual bool EndsWait() const { return true; }
};

// A source made of a driver's own functions: when it acts next, and what it
// does then (nothing, when Take is empty).
struct EventFunctions final : EventSource {
    std::function<Picoseconds(bool waiting)> Next;
    std::function<Picoseconds(Picoseconds now)> Take;
    bool Ends = true;

    Picoseconds NextEvent(bool waiting) const override { return Next(waiting); }
    Picoseconds Fire(Picoseconds now) override { return Take ? Take(now) : Picoseconds{}; }
    bool EndsWait() const override { return Ends; }
};

class EventSchedule {
public:
    static constexpr size_t MostSources = 8;

    // Sources fire in the order they were added. The schedule does not own
    // them; a source outlives it or is taken out with Clear.
    void Add(EventSource& source) { Sources_[Count_++] = &source; }
    void Clear() { Count_ = 0; }

    Picoseconds Next(bool waiting) const {
        Picoseconds next = Never, other = Never;
        for (size_t i = 0; i < Count_; ++i) {
            const Picoseconds at = Sources_[i]->NextEvent(waiting);
            if (Sources_[i]->EndsWait()) next = std::min(next, at);
            else other = std::min(other, at);
        }
        if (waiting && next == Never) return Never;
        return std::min(next, other);
    }

    // Fires every source whose moment has come, in order; the time a source
    // takes counts for those after it. Gives the time taken.
    Picoseconds FireDue(Picoseconds now) {
        Picoseconds taken{};
        for (size_t i = 0; i < Count_; ++i) {
            if (Sources_[i]->NextEvent(false) <= now + taken) taken += Sources_[i]->Fire(now + taken);
        }
        return taken;
    }

private:
    std::array<EventSource*, MostSources> Sources_{};
    size_t Count_ = 0;
};

}  // namespace Bench
