#include "bench/capture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "bench/sigrok.hpp"
#include "bench/time.hpp"

namespace Bench {

namespace {
constexpr uint64_t UsPerSecond = 1'000'000;
constexpr size_t ReadChunkBytes = 1 << 20;
// A VCD header longer than this is not one (a logic analyser's holds a line
// per channel).
constexpr size_t VcdHeaderLimitBytes = 16 << 20;
// The keywords of a VCD header that the loader looks for itself.
constexpr std::string_view VcdHeaderEnd = "$enddefinitions", VcdTimescale = "$timescale", VcdEnd = "$end";
}  // namespace

namespace {

const SigrokLibrary* Lib = nullptr;  // while a recording is read

// A load that takes long says on stderr how far it has got, so that it does
// not pass for a bench that hangs; a quick one says nothing. On a terminal
// the line is rewritten in place, elsewhere a new one comes now and then.
class LoadProgress {
public:
    explicit LoadProgress(const std::string& file) : File_(file), Terminal_(::isatty(STDERR_FILENO) == 1) {}
    ~LoadProgress() {
        if (Said_ >= 0) Say("read in " + Seconds(Elapsed(), 1) + " s", true);
    }
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    void FileRead(uint64_t bytes, uint64_t total) {
        Fraction_ = total == 0 ? 1.0 : double(bytes) / double(total);
        Tick();
    }
    void RecordingRead(double seconds) {
        Recorded_ = seconds;
        Tick();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr double QuietSeconds = 2, TerminalEverySeconds = 0.5, LineEverySeconds = 5;

    static std::string Seconds(double s, int decimals) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, s);
        return text;
    }
    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - Begun_).count(); }

    void Tick() {
        const double now = Elapsed();
        if (now < QuietSeconds) return;
        if (Said_ >= 0 && now - Said_ < (Terminal_ ? TerminalEverySeconds : LineEverySeconds)) return;
        Said_ = now;
        // A session file's samples come out of the zip with no total known
        // beforehand: its progress is the recorded time read.
        Say(Fraction_ >= 0 ? Seconds(100 * Fraction_, 0) + " % of the file read, " + Seconds(now, 0) + " s so far ..."
                           : Seconds(Recorded_, 0) + " s of the recording read, " + Seconds(now, 0) + " s so far ...",
            false);
    }

    void Say(const std::string& what, bool last) {
        const std::string line = "pcsim: loading " + File_ + ": " + what;
        if (Terminal_) {
            std::fprintf(stderr, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::fflush(stderr);
    }

    std::string File_;
    Clock::time_point Begun_ = Clock::now();
    bool Terminal_;
    double Said_ = -1;  // when the last line came, in seconds from the start; none yet when < 0
    double Fraction_ = -1;  // of the file, when the reader goes through it from the start
    double Recorded_ = 0;
};

struct LogicChannel {
    std::string Name;
    int Bit;  // its bit in a sample
};

// A channel's level and the sample its run began at.
struct LineState {
    bool High = false;
    uint64_t Since = 0;
};

// What the data feed of a recording fills: its sample rate and, per logic
// channel, the finder that reads that channel's levels.
struct Feed {
    std::vector<LogicChannel> Channels;
    std::vector<AnswerFinder> Finders;
    uint64_t SampleRate = 0;
    bool NoRate = false;  // samples came before any sample rate
    LoadProgress* Progress = nullptr;

    std::vector<LineState> Lines;  // per channel
    std::vector<uint8_t> Last;     // the last sample taken; its size is the sample's
    std::vector<uint8_t> Still;    // the last sample repeated StillSamples times
    uint64_t Samples = 0;          // samples taken before the packet at hand
};

// A line that sits still for hours is billions of equal samples: they are
// compared a block at a time, and only a sample that differs from the one
// before is looked into channel by channel.
constexpr uint64_t StillSamples = 64;

std::vector<LogicChannel> LogicChannels(const sr_dev_inst* device) {
    std::vector<LogicChannel> channels;
    for (GSList* l = Lib->sr_dev_inst_channels_get(device); l; l = l->next) {
        auto* channel = static_cast<const sr_channel*>(l->data);
        if (channel->type == SR_CHANNEL_LOGIC) channels.push_back({channel->name, channel->index});
    }
    return channels;
}

void TakeMeta(Feed& feed, const sr_datafeed_meta* meta) {
    for (GSList* l = meta->config; l; l = l->next) {
        auto* config = static_cast<const sr_config*>(l->data);
        if (config->key == SR_CONF_SAMPLERATE) feed.SampleRate = Lib->g_variant_get_uint64(config->data);
    }
}

bool BitOf(const uint8_t* sample, int bit) { return (sample[bit / 8] >> (bit % 8) & 1) != 0; }

bool InSample(const Feed& feed, int bit) { return bit >= 0 && size_t(bit) < 8 * feed.Last.size(); }

void Remember(Feed& feed, const uint8_t* sample) {
    const size_t unit = feed.Last.size();
    std::memcpy(feed.Last.data(), sample, unit);
    std::memcpy(feed.Still.data(), sample, unit);
    for (size_t filled = unit; filled < feed.Still.size(); filled *= 2) {
        std::memcpy(feed.Still.data() + filled, feed.Still.data(), std::min(filled, feed.Still.size() - filled));
    }
}

// The first sample (or the first of a new sample size) begins every
// channel's run.
void StartLines(Feed& feed, const uint8_t* sample, size_t unit) {
    if (feed.Finders.empty()) {
        for (size_t i = 0; i < feed.Channels.size(); ++i) feed.Finders.emplace_back(feed.SampleRate);
    }
    feed.Last.assign(unit, 0);
    feed.Still.assign(unit * StillSamples, 0);
    feed.Lines.assign(feed.Channels.size(), LineState{});
    for (size_t c = 0; c < feed.Channels.size(); ++c) {
        if (InSample(feed, feed.Channels[c].Bit)) feed.Lines[c] = {BitOf(sample, feed.Channels[c].Bit), feed.Samples};
    }
    Remember(feed, sample);
}

// A sample that differs from the one before: each channel it changes ends a run.
void SampleChanged(Feed& feed, const uint8_t* sample, uint64_t at) {
    for (size_t c = 0; c < feed.Channels.size(); ++c) {
        const int bit = feed.Channels[c].Bit;
        if (!InSample(feed, bit)) continue;
        const bool high = BitOf(sample, bit);
        LineState& line = feed.Lines[c];
        if (high == line.High) continue;
        feed.Finders[c].Run(line.High, at - line.Since);
        line = {high, at};
    }
    Remember(feed, sample);
}

// The first sample from 'from' on that differs from the last one taken;
// count when none does.
uint64_t NextChange(const Feed& feed, const uint8_t* data, uint64_t from, uint64_t count) {
    const size_t unit = feed.Last.size();
    uint64_t s = from;
    while (s + StillSamples <= count && std::memcmp(data + s * unit, feed.Still.data(), feed.Still.size()) == 0) {
        s += StillSamples;
    }
    while (s < count && std::memcmp(data + s * unit, feed.Last.data(), unit) == 0) ++s;
    return s;
}

// Hands each channel's run so far to its finder, which joins it to what
// follows at the same level: a level ends when the finder sees the next.
void HandOnRuns(Feed& feed, uint64_t end) {
    for (size_t c = 0; c < feed.Channels.size(); ++c) {
        if (!InSample(feed, feed.Channels[c].Bit)) continue;
        LineState& line = feed.Lines[c];
        feed.Finders[c].Run(line.High, end - line.Since);
        line.Since = end;
    }
}

// Each channel's levels in one packet of samples, as runs.
void TakeLogic(Feed& feed, const sr_datafeed_logic* logic) {
    if (feed.SampleRate == 0) {
        feed.NoRate = true;
        return;
    }
    const auto* data = static_cast<const uint8_t*>(logic->data);
    const uint64_t unit = logic->unitsize;
    const uint64_t count = unit == 0 ? 0 : logic->length / unit;
    if (count == 0) return;
    if (feed.Last.size() != unit) StartLines(feed, data, unit);
    for (uint64_t s = 0; (s = NextChange(feed, data, s, count)) < count; ++s) {
        SampleChanged(feed, data + s * unit, feed.Samples + s);
    }
    feed.Samples += count;
    HandOnRuns(feed, feed.Samples);
    if (feed.Progress) feed.Progress->RecordingRead(double(feed.Samples) / double(feed.SampleRate));
}

void OnPacket(const sr_dev_inst*, const sr_datafeed_packet* packet, void* data) {
    Feed& feed = *static_cast<Feed*>(data);
    if (packet->type == SR_DF_META) TakeMeta(feed, static_cast<const sr_datafeed_meta*>(packet->payload));
    if (packet->type == SR_DF_LOGIC) TakeLogic(feed, static_cast<const sr_datafeed_logic*>(packet->payload));
}

uint64_t ConfiguredRate(const sr_dev_inst* device) {
    GVariant* value = nullptr;
    uint64_t rate = 0;
    auto* instance = const_cast<sr_dev_inst*>(device);
    if (Lib->sr_config_get(Lib->sr_dev_inst_driver_get(instance), instance, nullptr, SR_CONF_SAMPLERATE, &value) == SR_OK) {
        rate = Lib->g_variant_get_uint64(value);
        Lib->g_variant_unref(value);
    }
    return rate;
}

// A sigrok session file: its one device replays the samples.
bool RunSessionFile(sr_session* session, Feed& feed, std::string& error) {
    GSList* devices = nullptr;
    if (Lib->sr_session_dev_list(session, &devices) != SR_OK || !devices) {
        error = "the session file holds no device";
        return false;
    }
    auto* device = static_cast<const sr_dev_inst*>(devices->data);
    Lib->g_slist_free(devices);
    feed.Channels = LogicChannels(device);
    feed.SampleRate = ConfiguredRate(device);
    Lib->sr_session_datafeed_callback_add(session, OnPacket, &feed);
    bool ok = Lib->sr_session_start(session) == SR_OK && Lib->sr_session_run(session) == SR_OK;
    Lib->sr_session_stop(session);
    if (!ok) error = "libsigrok could not read the session file's samples";
    return ok;
}

// Text from a file, cut short for a message.
std::string Shown(const std::string& text) {
    constexpr size_t Longest = 40;
    return text.size() <= Longest ? text : text.substr(0, Longest) + "...";
}

// The time stamps of a value change dump, checked as the file streams to
// libsigrok, whose reader takes whatever number follows a '#': one beyond 64
// bits it clips to the largest, one that goes back makes it skip the rest of
// the text at hand. With the still stretches cut short (see NewVcdInput)
// neither costs time, so either would pass unnoticed; but a recording whose
// clock means nothing is no recording of a sensor: it is refused, with the
// line. A stamp is a token of '#' and digits after the header
// ($enddefinitions), split at the white space the reader splits at.
class VcdTimes {
public:
    explicit VcdTimes(uint64_t rate)
        : Rate_(rate), Longest_(rate > UINT64_MAX / LongestRunSeconds ? UINT64_MAX : rate * LongestRunSeconds) {}

    bool Take(const char* data, size_t size, std::string& error) {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (Length_ > 0 && !EndToken(error)) return false;
                Length_ = 0;
                Line_ += c == '\n';
            } else {
                TokenChar(c);
            }
        }
        return true;
    }

private:
    static constexpr size_t HeaderEndLength = VcdHeaderEnd.size();

    void TokenChar(char c) {
        if (Length_ == 0) {
            Stamp_ = c == '#';
            Digits_ = 1;
            Value_ = 0;
            Beyond_ = false;
        } else if (Stamp_ && Digits_ == Length_ && c >= '0' && c <= '9') {
            const uint64_t digit = uint64_t(c - '0');
            Beyond_ = Beyond_ || Value_ > (UINT64_MAX - digit) / 10;
            Value_ = Value_ * 10 + digit;
            Digits_ = Length_ + 1;
        }
        if (Length_ < HeaderEndLength) Start_[Length_] = c;
        ++Length_;
    }

    bool EndToken(std::string& error) {
        if (!Body_) {
            Body_ = Length_ == HeaderEndLength && std::memcmp(Start_, VcdHeaderEnd.data(), HeaderEndLength) == 0;
            return true;
        }
        if (!Stamp_ || Digits_ < 2) return true;  // a '#' without digits is no stamp to the reader either
        return Stamp(error);
    }

    bool Stamp(std::string& error) {
        const std::string where = "line " + std::to_string(Line_) + ": ";
        if (Beyond_) {
            error = where + "a time stamp beyond the largest that 64 bits hold (" + std::to_string(UINT64_MAX) + ")";
            return false;
        }
        if (Seen_ && Value_ < Last_) {
            error = where + "time stamp #" + std::to_string(Value_) + " comes after #" + std::to_string(Last_) +
                    ": the time goes backwards";
            return false;
        }
        if (!Seen_) First_ = Value_;
        if (Value_ - First_ > Longest_) {
            error = where + "time stamp #" + std::to_string(Value_) + " is " + std::to_string((Value_ - First_) / Rate_) +
                    " s after the first: longer than the bench can run (" + std::to_string(LongestRunSeconds) + " s)";
            return false;
        }
        Seen_ = true;
        Last_ = Value_;
        return true;
    }

    const uint64_t Rate_;
    const uint64_t Longest_;  // the most ticks from the first stamp to any other
    uint64_t Line_ = 1;
    bool Body_ = false;
    size_t Length_ = 0;                 // of the token at hand; 0 between tokens
    char Start_[HeaderEndLength] = {};  // its first characters
    bool Stamp_ = false;                // it begins with '#'
    size_t Digits_ = 0;                 // the length of its '#' and the digits right after
    uint64_t Value_ = 0;
    bool Beyond_ = false;
    bool Seen_ = false;
    uint64_t First_ = 0, Last_ = 0;
};

// The file in chunks for an input module, what was read ahead of it first.
class Chunks {
public:
    Chunks(std::FILE* stream, std::string ahead) : Stream_(stream), Ahead_(std::move(ahead)) {}

    // False at the end of the file.
    bool Next(GString* buffer) {
        if (!Ahead_.empty()) {
            Lib->g_string_set_size(buffer, Ahead_.size());
            std::memcpy(buffer->str, Ahead_.data(), Ahead_.size());
            std::string().swap(Ahead_);
            return true;
        }
        Lib->g_string_set_size(buffer, ReadChunkBytes);
        const size_t got = std::fread(buffer->str, 1, ReadChunkBytes, Stream_);
        Lib->g_string_set_size(buffer, got);
        return got > 0;
    }

private:
    std::FILE* Stream_;
    std::string Ahead_;
};

// A format libsigrok reads other than its session files: its input module
// is fed the file, each chunk past the check of a VCD's time stamps first
// when there is one.
bool RunInputModule(const sr_input* input, Chunks& chunks, VcdTimes* times, uint64_t size, Feed& feed,
                    std::string& error) {
    sr_session* session = nullptr;
    Lib->sr_session_new(Lib->Context, &session);
    Lib->sr_session_datafeed_callback_add(session, OnPacket, &feed);
    GString* buffer = Lib->g_string_sized_new(ReadChunkBytes);
    bool ok = true, added = false, refused = false;
    uint64_t sent = 0;
    while (ok && chunks.Next(buffer)) {
        if (times && !times->Take(buffer->str, buffer->len, error)) {
            ok = false;
            refused = true;
            break;
        }
        ok = Lib->sr_input_send(input, buffer) == SR_OK;
        sr_dev_inst* device = Lib->sr_input_dev_inst_get(input);
        if (ok && device && !added) {
            feed.Channels = LogicChannels(device);
            Lib->sr_session_dev_add(session, device);
            added = true;
        }
        sent += buffer->len;
        if (feed.Progress) feed.Progress->FileRead(sent, size);
    }
    if (ok) ok = Lib->sr_input_end(input) == SR_OK;
    if (!ok && !refused) {
        error = "libsigrok's " + std::string(Lib->sr_input_id_get(Lib->sr_input_module_get(input))) + " reader failed on it";
    }
    Lib->g_string_free(buffer, TRUE);
    Lib->sr_session_destroy(session);
    return ok;
}

// Reads the file up to the end of its VCD header; false with the reason
// when it has none.
bool ReadVcdHeader(std::FILE* stream, std::string& head, std::string& error) {
    for (;;) {
        const size_t end = head.find(VcdHeaderEnd);
        if (end != std::string::npos && head.find(VcdEnd, end + VcdHeaderEnd.size()) != std::string::npos) return true;
        if (head.size() >= VcdHeaderLimitBytes) {
            error = "no end of its VCD header ($enddefinitions $end) in its first " +
                    std::to_string(VcdHeaderLimitBytes >> 20) + " MB";
            return false;
        }
        const size_t had = head.size();
        head.resize(had + ReadChunkBytes);
        head.resize(had + std::fread(head.data() + had, 1, ReadChunkBytes, stream));
        if (head.size() == had) {
            error = "its VCD header has no end ($enddefinitions $end)";
            return false;
        }
    }
}

// The sample rate the header's $timescale gives, worked out as libsigrok's
// reader does (the last one counts, read by libsigrok's own parser of time
// steps); 0, with the reason, when it gives none. The reader's options hang
// on the rate and must be set before it reads the header, and it does not
// tell the rate until it has samples: so the header is looked into here.
// The reader itself would divide by a time step of 0.
uint64_t VcdRate(const std::string& head, std::string& error) {
    const size_t end = head.find(VcdHeaderEnd);
    const size_t at = head.rfind(VcdTimescale, end);
    const size_t from = at + VcdTimescale.size();
    const size_t close = at == std::string::npos ? at : head.find(VcdEnd, from);
    if (close == std::string::npos || close > end) {
        error = "the recording gives no sample rate (no $timescale in its VCD header)";
        return 0;
    }
    std::string text = head.substr(from, close - from);
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    uint64_t step = 0, perSecond = 0;
    if (Lib->sr_parse_period(text.c_str(), &step, &perSecond) != SR_OK || step == 0 || perSecond == 0) {
        error = "its $timescale '" + Shown(text) + "' is not a time step";
        return 0;
    }
    if (perSecond / step == 0) {
        error = "the recording gives no sample rate (its $timescale " + Shown(text) + " is longer than a second)";
        return 0;
    }
    return perSecond / step;
}

void SetOption(GHashTable* options, const char* name, int64_t value) {
    GVariant* given = Lib->g_variant_ref_sink(Lib->g_variant_new_int32(int32_t(value)));
    Lib->g_hash_table_insert(options, const_cast<char*>(name), given);
}

// libsigrok's VCD reader fills in every sample between two time stamps, so
// an hour of a line that sits still is billions of samples. Its "compress"
// cuts every stretch without a change down to the length of a start signal:
// a level that long stays one (a start, or a sensor that did not answer),
// and every shorter level, each level of an answer among them, keeps its
// length, so the answers found are the same. Its "downsample" reads a time
// step finer than FinestVcdRate at that rate: a 1 ps step would make
// millions of samples of each level, and lengths beyond the replay's
// arithmetic. The reader divides its "skip" by the factor too: the -1 that
// starts the samples at the first time stamp must be given multiplied, or
// it becomes 0, and the time before the first stamp a low of made-up samples.
sr_input* NewVcdInput(const sr_input_module* module, uint64_t rate) {
    const uint64_t down = rate > FinestVcdRate ? rate / FinestVcdRate : 1;
    const uint64_t read = rate / down;
    GHashTable* options = Lib->g_hash_table_new_full(Lib->g_str_hash, Lib->g_str_equal, nullptr,
                                                     reinterpret_cast<GDestroyNotify>(Lib->g_variant_unref));
    SetOption(options, "downsample", int64_t(down));
    SetOption(options, "skip", -int64_t(down));
    SetOption(options, "compress", int64_t((uint64_t(AnswerFinder::StartMinimumUs) * read + UsPerSecond - 1) / UsPerSecond));
    sr_input* input = Lib->sr_input_new(module, options);
    Lib->g_hash_table_destroy(options);
    return input;
}

bool RunVcd(const sr_input_module* module, std::FILE* stream, uint64_t size, Feed& feed, std::string& error) {
    std::string head;
    if (!ReadVcdHeader(stream, head, error)) return false;
    const uint64_t rate = VcdRate(head, error);
    if (rate == 0) return false;
    sr_input* input = NewVcdInput(module, rate);
    if (!input) {
        error = "this libsigrok's VCD reader lacks the options compress and downsample";
        return false;
    }
    VcdTimes times(rate);
    Chunks chunks(stream, std::move(head));
    const bool ok = RunInputModule(input, chunks, &times, size, feed, error);
    Lib->sr_input_free(input);
    return ok;
}

bool ReadRecording(const std::string& file, uint64_t size, Feed& feed, std::string& error) {
    if (!(Lib = Sigrok(error))) return false;
    sr_session* session = nullptr;
    if (Lib->sr_session_load(Lib->Context, file.c_str(), &session) == SR_OK) {
        bool ok = RunSessionFile(session, feed, error);
        Lib->sr_session_destroy(session);
        return ok;
    }
    const sr_input* input = nullptr;
    if (Lib->sr_input_scan_file(file.c_str(), &input) != SR_OK || !input) {
        error = "libsigrok cannot load it: neither a session file nor a recording format it reads";
        return false;
    }
    const sr_input_module* module = Lib->sr_input_module_get(input);
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    bool ok = stream != nullptr;
    if (!ok) {
        error = std::string("cannot read it: ") + std::strerror(errno);
    } else if (std::strcmp(Lib->sr_input_id_get(module), "vcd") == 0) {
        ok = RunVcd(module, stream, size, feed, error);
    } else {
        Chunks chunks(stream, {});
        ok = RunInputModule(input, chunks, nullptr, size, feed, error);
    }
    if (stream) std::fclose(stream);
    Lib->sr_input_free(input);
    return ok;
}

std::string ChannelNames(const std::vector<LogicChannel>& channels) {
    std::string names;
    for (const LogicChannel& channel : channels) names += (names.empty() ? "" : ", ") + channel.Name;
    return names.empty() ? "none" : names;
}

}  // namespace

bool LoadCapture(const std::string& file, const std::string& channel, Capture& capture, std::string& error) {
    std::string reason;
    auto fail = [&](const std::string& why) {
        error = file + ": " + why;
        return false;
    };
    // A FIFO or a device would block the open, or feed the loader forever:
    // only a file is a recording.
    struct stat kind {};
    if (::stat(file.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode)) {
        return fail(S_ISDIR(kind.st_mode) ? "a folder, not a recording" : "not a file (a FIFO or a device), not a recording");
    }
    if (std::FILE* probe = std::fopen(file.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        return fail(std::string("cannot read it: ") + std::strerror(errno));
    }
    LoadProgress progress(file);
    Feed feed;
    feed.Progress = &progress;
    if (!ReadRecording(file, uint64_t(kind.st_size), feed, reason)) return fail(reason);
    size_t chosen = feed.Channels.size();
    for (size_t c = 0; c < feed.Channels.size() && !channel.empty(); ++c) {
        if (feed.Channels[c].Name == channel) chosen = c;
    }
    if (!channel.empty() && chosen == feed.Channels.size()) {
        return fail("no logic channel '" + channel + "' (its logic channels: " + ChannelNames(feed.Channels) + ")");
    }
    if (feed.NoRate) return fail("the recording gives no sample rate");
    if (feed.Finders.empty()) return fail("the recording holds no logic samples");
    for (size_t c = 0; c < feed.Finders.size() && channel.empty(); ++c) {
        if (!feed.Finders[c].Answers.empty()) {
            chosen = c;
            break;
        }
    }
    if (chosen == feed.Channels.size() || feed.Finders[chosen].Answers.empty()) {
        return fail(channel.empty() ? "no complete sensor answer on any logic channel"
                                    : "no complete sensor answer on channel " + channel);
    }
    capture.File = file;
    capture.Channel = feed.Channels[chosen].Name;
    capture.SampleRate = feed.SampleRate;
    capture.Answers = std::move(feed.Finders[chosen].Answers);
    return true;
}

}  // namespace Bench
