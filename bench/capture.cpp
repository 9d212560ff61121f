#include "bench/capture.hpp"


#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/sigrok.hpp"

namespace Bench {

namespace {
constexpr uint64_t UsPerSecond = 1'000'000;
constexpr size_t ReadChunkBytes = 1 << 20;
}  // namespace

uint64_t RecordedAnswer::Frame(uint64_t sampleRate) const {
    uint64_t frame = 0;
    for (size_t bit = 0; bit < 40; ++bit) {
        uint64_t high = Samples[4 + 2 * bit];
        bool one = high * UsPerSecond > uint64_t(AnswerFinder::OneThresholdUs) * sampleRate;
        frame = frame << 1 | (one ? 1 : 0);
    }
    return frame;
}

bool AnswerFinder::LastsAsLongAsAStart(uint64_t samples) const {
    return samples * UsPerSecond >= uint64_t(StartMinimumUs) * SampleRate_;
}

void AnswerFinder::Run(bool high, uint64_t samples) {
    if (samples == 0) return;
    if (Started_ && high == High_) {
        Length_ += samples;
        return;
    }
    if (Started_) Level(High_, Length_);
    Started_ = true;
    High_ = high;
    Length_ = samples;
}

void AnswerFinder::Level(bool high, uint64_t samples) {
    if (!high && LastsAsLongAsAStart(samples)) {
        Collecting_ = true;
        Collected_ = 0;
        return;
    }
    if (!Collecting_) return;
    if (LastsAsLongAsAStart(samples)) {
        Collecting_ = false;  // a high that long: the sensor never answered
        return;
    }
    Current_.Samples[Collected_++] = uint32_t(samples);
    if (Collected_ == RecordedAnswer::Levels) {
        Answers.push_back(Current_);
        Collecting_ = false;
    }
}

namespace {

const SigrokLibrary* Lib = nullptr;  // while a recording is read

struct LogicChannel {
    std::string Name;
    int Bit;  // its bit in a sample
};

// What the data feed of a recording fills: its sample rate and, per logic
// channel, the finder that reads that channel's levels.
struct Feed {
    std::vector<LogicChannel> Channels;
    std::vector<AnswerFinder> Finders;
    uint64_t SampleRate = 0;
    bool NoRate = false;  // samples came before any sample rate
};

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

// Each channel's levels in one packet of samples, as runs.
void TakeLogic(Feed& feed, const sr_datafeed_logic* logic) {
    if (feed.SampleRate == 0) {
        feed.NoRate = true;
        return;
    }
    if (feed.Finders.empty()) {
        for (size_t i = 0; i < feed.Channels.size(); ++i) feed.Finders.emplace_back(feed.SampleRate);
    }
    const auto* data = static_cast<const uint8_t*>(logic->data);
    const uint64_t unit = logic->unitsize;
    const uint64_t count = unit == 0 ? 0 : logic->length / unit;
    for (size_t c = 0; c < feed.Channels.size(); ++c) {
        const int bit = feed.Channels[c].Bit;
        if (bit < 0 || uint64_t(bit) >= 8 * unit) continue;
        const uint8_t mask = uint8_t(1u << (bit % 8));
        const uint8_t* byte = data + bit / 8;
        bool level = (byte[0] & mask) != 0;
        uint64_t run = 0;
        for (uint64_t s = 0; s < count; ++s) {
            bool now = (byte[s * unit] & mask) != 0;
            if (now != level) {
                feed.Finders[c].Run(level, run);
                level = now;
                run = 0;
            }
            ++run;
        }
        feed.Finders[c].Run(level, run);
    }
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

// Any other format libsigrok knows: its input module is fed the file.
bool RunInputModule(const sr_input* input, const std::string& file, Feed& feed, std::string& error) {
    sr_session* session = nullptr;
    Lib->sr_session_new(Lib->Context, &session);
    Lib->sr_session_datafeed_callback_add(session, OnPacket, &feed);
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    bool ok = stream != nullptr, added = false;
    GString* buffer = Lib->g_string_sized_new(ReadChunkBytes);
    while (ok) {
        Lib->g_string_set_size(buffer, ReadChunkBytes);
        size_t got = std::fread(buffer->str, 1, ReadChunkBytes, stream);
        Lib->g_string_set_size(buffer, got);
        ok = Lib->sr_input_send(input, buffer) == SR_OK;
        sr_dev_inst* device = Lib->sr_input_dev_inst_get(input);
        if (ok && device && !added) {
            feed.Channels = LogicChannels(device);
            Lib->sr_session_dev_add(session, device);
            added = true;
        }
        if (got < ReadChunkBytes) break;
    }
    if (ok) ok = Lib->sr_input_end(input) == SR_OK;
    if (!ok) error = "libsigrok's " + std::string(Lib->sr_input_id_get(Lib->sr_input_module_get(input))) + " reader failed on it";
    Lib->g_string_free(buffer, TRUE);
    if (stream) std::fclose(stream);
    Lib->sr_session_destroy(session);
    return ok;
}

bool ReadRecording(const std::string& file, Feed& feed, std::string& error) {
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
    bool ok = RunInputModule(input, file, feed, error);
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
    Feed feed;
    if (!ReadRecording(file, feed, reason)) return fail(reason);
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
