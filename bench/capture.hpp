// Sensor answers recorded from real sensors with a logic analyser, for the
// bench to play back to the program.
//
// A recording is one or more logic channels sampled at a fixed rate. On the
// chosen channel, every low of at least StartMinimumUs is taken for a host's
// start signal; the 84 levels after it are the sensor's answer: the
// response wait (high), the answer's low and high, forty bits of a low and a
// high each, and the final low. The answer is complete when the line rises
// at the end of the final low. A level of the answer that lasts as long as a
// start signal means there was no answer after that start: a low that long
// is the next start signal, a high that long a sensor that stayed silent.
// An answer cut off by the end of the recording is left out.
//
// Lengths stay as sample counts: the replay turns them into time at the
// recording's own resolution.
//
// Reading the files is libsigrok's: its session files (.sr) and every input
// format it has (VCD among them). Not handled: analog channels (only logic
// ones are searched), recordings whose sample rate libsigrok does not know.
//
// A value change dump holds only the changes, so a small file can stand for
// any number of samples: its stretches without a change are read shortened
// to the length of a start signal (which changes no answer and no start),
// a time step finer than FinestVcdRate is read at that rate, and a time
// stamp that goes back, lies beyond 64 bits or more than LongestRunSeconds
// after the first refuses the file. So a VCD loads in time that grows with
// its size, whatever its stamps say. A load that takes more than a couple of
// seconds says how far it has got on stderr.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace Bench {

// The finest time step a VCD is read at (1 us), the step of the bench's own
// recordings: a level of an answer is 20 to 200 of them, and a still
// stretch read shortened is never more than 500 samples, so that no VCD
// costs more than a few hundred samples a time stamp.
constexpr uint64_t FinestVcdRate = 1'000'000;

struct RecordedAnswer {
    static constexpr size_t Levels = 84;
    // Level 0 is the response wait (high), then low and high alternately;
    // bit k's low is level 3 + 2k and its high level 4 + 2k; level 83 is
    // the final low.
    std::array<uint32_t, Levels> Samples{};

    // The 40 bits, each bit's high read at the datasheet's threshold.
    uint64_t Frame(uint64_t sampleRate) const;
};

struct Capture {
    std::string File;     // as the user named it, for messages
    std::string Channel;  // the channel the answers came from
    uint64_t SampleRate = 0;  // samples per second
    std::vector<RecordedAnswer> Answers;
};

// Finds the answers in one channel's levels, given as runs in the order
// recorded. Runs of the same level may follow each other (they join). The
// run still open when the recording ends has no known length and is never
// used. The first run may have begun before the recording did: a low that
// already lasts as long as a start counts as one.
class AnswerFinder {
public:
    static constexpr uint32_t StartMinimumUs = 500;
    // A bit's high longer than this is a 1: midway between the datasheet's
    // longest 0 (30 us) and shortest 1 (68 us).
    static constexpr uint32_t OneThresholdUs = 49;

    explicit AnswerFinder(uint64_t sampleRate) : SampleRate_(sampleRate) {}

    void Run(bool high, uint64_t samples);
    std::vector<RecordedAnswer> Answers;

private:
    void Level(bool high, uint64_t samples);  // one whole level
    bool LastsAsLongAsAStart(uint64_t samples) const;

    uint64_t SampleRate_;
    bool Started_ = false;  // a run is open
    bool High_ = false;     // its level
    uint64_t Length_ = 0;   // its samples so far
    bool Collecting_ = false;
    size_t Collected_ = 0;
    RecordedAnswer Current_;
};

// Loads FILE through libsigrok and finds its answers on the channel named
// channel, or, when channel is empty, on the first logic channel that holds
// a complete answer. False with a message that gives the reason.
bool LoadCapture(const std::string& file, const std::string& channel, Capture& capture, std::string& error);

}  // namespace Bench
