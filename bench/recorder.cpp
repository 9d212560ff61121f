#include "bench/recorder.hpp"

#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "bench/sigrok.hpp"

namespace Bench {

namespace {
// libsigrok's session file writer adds a zip member for every 4 MiB it is
// given: packets of that size keep the members few.
constexpr size_t BufferBytes = 4 << 20;
constexpr int ChannelsPerPort = 3;
const char* const ChannelNames[ChannelsPerPort] = {"RTS", "DTR", "DATA"};

std::string Extension(const std::string& file) {
    size_t dot = file.find_last_of('.');
    size_t slash = file.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = file.substr(dot + 1);
    for (char& ch : extension) ch = char(std::tolower(uint8_t(ch)));
    return extension;
}
}  // namespace

void HighReadMargins::Add(uint64_t frame, const std::vector<uint32_t>& counts) {
    if (counts.size() != Dht22::FrameBits) return;
    ++FramesAnswered;
    uint32_t largest = *std::max_element(counts.begin(), counts.end());
    if (largest == 0) return;
    ++FramesMeasured;
    bool anyOne = false, anyZero = false;
    uint32_t fewestOne = UINT32_MAX, mostZero = 0;
    for (size_t i = 0; i < Dht22::FrameBits; ++i) {
        if ((frame >> (Dht22::FrameBits - 1 - i)) & 1) {
            anyOne = true;
            fewestOne = std::min(fewestOne, counts[i]);
        } else {
            anyZero = true;
            mostZero = std::max(mostZero, counts[i]);
        }
    }
    // Twice a count against the largest: the threshold's own comparison,
    // free of rounding.
    bool separable = (!anyOne || 2 * uint64_t(fewestOne) > largest) && (!anyZero || 2 * uint64_t(mostZero) <= largest);
    if (separable) ++FramesSeparable;
    if (anyOne) {
        double one = double(fewestOne) / double(largest);
        OneMin = HasOne ? std::min(OneMin, one) : one;
        HasOne = true;
    }
    if (anyZero) {
        double zero = double(mostZero) / double(largest);
        ZeroMax = HasZero ? std::max(ZeroMax, zero) : zero;
        HasZero = true;
    }
    LargestMin = FramesMeasured == 1 ? largest : std::min(LargestMin, largest);
    LargestMax = std::max(LargestMax, largest);
}

void HighReadMargins::Add(const HighReadMargins& other) {
    if (other.FramesMeasured > 0) {
        LargestMin = FramesMeasured == 0 ? other.LargestMin : std::min(LargestMin, other.LargestMin);
        LargestMax = std::max(LargestMax, other.LargestMax);
    }
    FramesAnswered += other.FramesAnswered;
    FramesMeasured += other.FramesMeasured;
    FramesSeparable += other.FramesSeparable;
    if (other.HasOne) OneMin = HasOne ? std::min(OneMin, other.OneMin) : other.OneMin;
    if (other.HasZero) ZeroMax = HasZero ? std::max(ZeroMax, other.ZeroMax) : other.ZeroMax;
    HasOne |= other.HasOne;
    HasZero |= other.HasZero;
}

void HighReadCounter::PortReset() {
    Answer_ = 0;
    Frame_ = 0;
    Counts_.clear();
    Closed_ = HighReadMargins{};
}

// Answers start and end only with the lines the PC drives: after each write
// the sensor either still sends the answer being counted, or that one is
// over, and a new whole one may have begun.
void HighReadCounter::ControlWritten(Picoseconds, uint8_t) {
    const bool whole = Sensor_.Edges.size() == Dht22::WholeAnswerEdges;
    const bool same = whole && Sensor_.AnswerCount() == Answer_;
    if (!Counts_.empty() && !same) {
        Closed_.Add(Frame_, Counts_);
        Counts_.clear();
    }
    if (Counts_.empty() && whole && Sensor_.AnswerCount() != Answer_) {
        Answer_ = Sensor_.AnswerCount();
        Frame_ = Sensor_.AnswerFrame();
        Counts_.assign(Dht22::FrameBits, 0);
    }
}

void HighReadCounter::StatusRead(Picoseconds now, uint8_t status) {
    if (!(status & Uart::MsrCts) || Counts_.empty()) return;
    const std::vector<Picoseconds>& edges = Sensor_.Edges;
    if (now < edges[Dht22::FirstBitHighEdge] || now >= edges[Dht22::WholeAnswerEdges - 2]) return;
    // Edges passed by now: 4 + 2k in bit k's high level, odd in its low.
    size_t passed = size_t(std::upper_bound(edges.begin(), edges.end(), now) - edges.begin());
    if (passed % 2 != 0) return;
    ++Counts_[(passed - Dht22::FirstBitHighEdge - 1) / 2];
}

HighReadMargins HighReadCounter::Margins() const {
    HighReadMargins margins = Closed_;
    margins.Add(Frame_, Counts_);
    return margins;
}

LineRecorder::~LineRecorder() {
    if (Output_) Lib_->sr_output_free(Output_);
    if (Text_) std::fclose(Text_);
}

bool LineRecorder::Open(const std::string& file, const std::vector<int>& ports, std::string& error) {
    const std::string extension = Extension(file);
    const char* module = extension == "vcd" ? "vcd" : extension == "sr" ? "srzip" : nullptr;
    if (!module) {
        error = "--record " + file + ": the name must end in .vcd or .sr";
        return false;
    }
    if (ports.empty()) {
        error = "--record " + file + ": no serial port has anything wired to record";
        return false;
    }
    // Opened here for both kinds, so that a file that cannot be written is
    // known at once; libsigrok replaces a session file when it writes it.
    Text_ = std::fopen(file.c_str(), "wb");
    if (!Text_) {
        error = "--record " + file + ": cannot write it: " + std::strerror(errno);
        return false;
    }
    if (std::strcmp(module, "srzip") == 0) {
        std::fclose(Text_);
        Text_ = nullptr;
    }
    std::string why;
    if (!(Lib_ = Sigrok(why))) {
        error = "--record " + file + ": " + why;
        return false;
    }
    const sr_output_module* writer = Lib_->sr_output_find(const_cast<char*>(module));
    if (!writer) {
        error = "--record " + file + ": libsigrok has no " + module + " writer";
        return false;
    }
    File_ = file;
    Ports_ = ports;
    Device_ = Lib_->sr_dev_inst_user_new("VLHKOMER", "pcsim", "1");
    int index = 0;
    for (int port : Ports_) {
        for (const char* line : ChannelNames) {
            std::string name = "COM" + std::to_string(port + 1) + "." + line;
            Lib_->sr_dev_inst_channel_add(Device_, index++, SR_CHANNEL_LOGIC, name.c_str());
        }
    }
    UnitSize_ = size_t(index + 7) / 8;
    Buffer_.assign(BufferBytes, 0);
    Output_ = Lib_->sr_output_new(writer, nullptr, Device_, file.c_str());
    if (!Output_) {
        error = "--record " + file + ": libsigrok's " + module + " writer does not start";
        return false;
    }
    sr_datafeed_header header{};
    header.feed_version = 1;
    gettimeofday(&header.starttime, nullptr);
    Send(SR_DF_HEADER, &header);
    sr_config rate{SR_CONF_SAMPLERATE, Lib_->g_variant_new_uint64(SampleRate)};
    sr_datafeed_meta meta{Lib_->g_slist_append(nullptr, &rate)};
    Send(SR_DF_META, &meta);
    Lib_->g_slist_free(meta.config);
    Lib_->g_variant_unref(rate.data);
    if (Failed_) error = "--record " + file + ": libsigrok cannot write it";
    return !Failed_;
}

void LineRecorder::Send(int type, const void* payload) {
    sr_datafeed_packet packet{uint16_t(type), payload};
    GString* text = nullptr;
    if (Lib_->sr_output_send(Output_, &packet, &text) != SR_OK) Failed_ = true;
    if (text) {
        if (Text_ && std::fwrite(text->str, 1, text->len, Text_) != text->len) Failed_ = true;
        Lib_->g_string_free(text, TRUE);
    }
}

void LineRecorder::Flush() {
    if (Filled_ == 0) return;
    sr_datafeed_logic logic{Filled_ * UnitSize_, uint16_t(UnitSize_), Buffer_.data()};
    Send(SR_DF_LOGIC, &logic);
    Filled_ = 0;
}

void LineRecorder::Fill(uint32_t value, uint64_t samples) {
    const size_t capacity = Buffer_.size() / UnitSize_;
    while (samples > 0) {
        size_t n = size_t(std::min<uint64_t>(samples, capacity - Filled_));
        uint8_t* at = &Buffer_[Filled_ * UnitSize_];
        if (UnitSize_ == 1) {
            std::memset(at, int(value), n);
        } else {
            for (size_t i = 0; i < n * UnitSize_; ++i) at[i] = uint8_t(value >> (8 * (i % UnitSize_)));
        }
        Filled_ += n;
        samples -= n;
        if (Filled_ == capacity) Flush();
    }
}

uint32_t LineRecorder::SampleAt(Picoseconds t, const std::array<Uart, 4>& uarts, Picoseconds& nextChange) const {
    uint32_t value = 0;
    nextChange = Never;
    for (size_t j = 0; j < Ports_.size(); ++j) {
        const Uart& uart = uarts[size_t(Ports_[j])];
        const uint32_t levels = (uart.RtsOut() ? 1u : 0u) | (uart.DtrOut() ? 2u : 0u) | (uart.LineHigh(t) ? 4u : 0u);
        value |= levels << (ChannelsPerPort * j);
        nextChange = std::min(nextChange, uart.NextLineEdge(t));
    }
    return value;
}

// Sample s shows the lines at s microseconds; a change at time e shows from
// the first sample at or after e.
void LineRecorder::Advance(Picoseconds to, const std::array<Uart, 4>& uarts) {
    if (!Output_) return;
    const uint64_t end = (to + SamplePs - Picoseconds{1}) / SamplePs;
    while (NextSample_ < end) {
        Picoseconds next;
        uint32_t value = SampleAt(NextSample_ * SamplePs, uarts, next);
        uint64_t until = next == Never ? end : std::min(end, (next + SamplePs - Picoseconds{1}) / SamplePs);
        Fill(value, until - NextSample_);
        NextSample_ = until;
    }
}

bool LineRecorder::Close(Picoseconds end, const std::array<Uart, 4>& uarts, std::string& error) {
    if (!Output_) return true;
    Advance(end, uarts);
    Flush();
    Send(SR_DF_END, nullptr);
    Lib_->sr_output_free(Output_);
    Output_ = nullptr;
    if (Text_ && std::fclose(Text_) != 0) Failed_ = true;
    Text_ = nullptr;
    if (Failed_) error = "--record " + File_ + ": the recording could not be written completely";
    return !Failed_;
}

}  // namespace Bench
