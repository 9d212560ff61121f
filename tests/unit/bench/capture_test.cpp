// Answers recorded from real sensors: finding them in recordings that
// libsigrok loads, playing them back with their recorded lengths, and the
// bench's own recordings of the modem lines read back the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/capture.hpp"
#include "bench/dht22.hpp"
#include "bench/recorder.hpp"
#include "bench/time.hpp"
#include "bench/uart.hpp"
#include "temp_folder.hpp"

using namespace Bench;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Level {
    bool High;
    uint64_t Us;
};
using Levels = std::vector<Level>;

constexpr uint64_t Frame1 = 0x02D100EEC1ull;  // 72.1 %RH, 23.8 degrees C
constexpr uint64_t Frame2 = 0x028C015FEEull;  // 65.2 %RH, 35.1 degrees C

Levels operator+(Levels a, const Levels& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A real AM2302's answer, with the lengths logic analysers show: a short
// response wait, bit lows of 53 us and 65 us before each new byte, highs of
// 26 us (0) and 73 us (1), a final low of 47 us.
Levels Answer(uint64_t frame) {
    Levels levels{{true, 22}, {false, 79}, {true, 81}};
    for (int bit = 39; bit >= 0; --bit) {
        levels.push_back({false, bit % 8 == 7 && bit != 39 ? 65u : 53u});
        levels.push_back({true, (frame >> bit) & 1 ? 73u : 26u});
    }
    levels.push_back({false, 47});
    return levels;
}

Levels Start(uint64_t us = 966) { return {{false, us}}; }
Levels High(uint64_t us) { return {{true, us}}; }

// The recorded lengths of an answer, in microseconds at 1 MHz.
std::vector<uint32_t> Lengths(const Levels& answer) {
    std::vector<uint32_t> lengths;
    for (const Level& level : answer) lengths.push_back(uint32_t(level.Us));
    return lengths;
}

class Recordings : public ::testing::Test {
protected:
    void SetUp() override { Folder = BenchTest::MakeTempFolder("benchcapture"); }
    void TearDown() override { fs::remove_all(Folder); }

    // A value change dump, each channel's levels from fromUs, the recording
    // ending with the longest channel's last level; ticksPerUs stamps to the
    // microsecond of the time step.
    static std::string VcdText(const std::vector<std::pair<std::string, Levels>>& channels,
                               const std::string& timescale = "1 us", uint64_t ticksPerUs = 1, uint64_t fromUs = 0) {
        std::map<uint64_t, std::string> changes;
        uint64_t end = 0;
        for (size_t c = 0; c < channels.size(); ++c) {
            const char id = char('!' + c);
            uint64_t t = fromUs * ticksPerUs;
            for (const Level& level : channels[c].second) {
                changes[t] += std::string(" ") + (level.High ? '1' : '0') + id;
                t += level.Us * ticksPerUs;
            }
            end = std::max(end, t);
        }
        std::string vcd = "$timescale " + timescale + " $end\n$scope module test $end\n";
        for (size_t c = 0; c < channels.size(); ++c) {
            vcd += std::string("$var wire 1 ") + char('!' + c) + " " + channels[c].first + " $end\n";
        }
        vcd += "$upscope $end\n$enddefinitions $end\n";
        for (const auto& [t, text] : changes) vcd += "#" + std::to_string(t) + text + "\n";
        return vcd + "#" + std::to_string(end) + "\n";
    }

    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(Folder / name) << text;
        return (Folder / name).string();
    }

    std::string WriteVcd(const std::string& name, const std::vector<std::pair<std::string, Levels>>& channels) {
        return Write(name, VcdText(channels));
    }

    // A FIFO that nothing writes: opening it for reading would wait forever.
    std::string Fifo() {
        const fs::path fifo = Folder / "fifo.vcd";
        ::mkfifo(fifo.c_str(), 0600);
        return fifo.string();
    }

    fs::path Folder;
};

// The answers a recording holds, as frames; empty with the loader's message.
struct Found {
    std::vector<uint64_t> Frames;
    std::string Error;
    Capture Got;
};
Found Load(const std::string& file, const std::string& channel = "") {
    Found found;
    if (LoadCapture(file, channel, found.Got, found.Error)) {
        for (const RecordedAnswer& answer : found.Got.Answers) found.Frames.push_back(answer.Frame(found.Got.SampleRate));
    }
    return found;
}

TEST_F(Recordings, AnswersAreFoundAfterEachStartSignal) {
    Levels noise;
    for (uint64_t us : {12, 300, 45, 80, 7, 499}) noise = noise + High(40) + Levels{{false, us}};
    const Levels cut = Answer(Frame2);
    struct Case {
        const char* What;
        Levels Line;
        std::vector<uint64_t> Frames;
    } cases[] = {
        {"a clean answer", High(100) + Start() + Answer(Frame1) + High(300), {Frame1}},
        {"two answers", High(100) + Start() + Answer(Frame1) + High(2000) + Start(1000) + Answer(Frame2) + High(300),
         {Frame1, Frame2}},
        {"one cut short at the end", High(100) + Start() + Answer(Frame1) + High(2000) + Start() +
                                         Levels(cut.begin(), cut.begin() + 50),
         {Frame1}},
        {"a final low that the recording cuts", High(100) + Start() + Answer(Frame1), {}},
        {"a start low too short to count",
         High(100) + Start(499) + Answer(Frame1) + High(2000) + Start(500) + Answer(Frame2) + High(300), {Frame2}},
        {"noise before the first start", High(100) + noise + High(100) + Start() + Answer(Frame1) + High(300), {Frame1}},
        {"a start the sensor did not answer", High(100) + Start() + High(5000) + Start() + Answer(Frame2) + High(300),
         {Frame2}},
        {"a recording that begins in its start low", Start(600) + Answer(Frame1) + High(300), {Frame1}},
    };
    for (const Case& c : cases) {
        Found found = Load(WriteVcd("line.vcd", {{"SDA", c.Line}}));
        EXPECT_EQ(found.Frames, c.Frames) << c.What << ": " << found.Error;
    }
}

TEST_F(Recordings, AnAnswerKeepsEveryRecordedLength) {
    Found found = Load(WriteVcd("line.vcd", {{"SDA", High(100) + Start() + Answer(Frame1) + High(300)}}));
    ASSERT_EQ(found.Got.Answers.size(), 1u) << found.Error;
    EXPECT_EQ(found.Got.SampleRate, 1'000'000u);
    EXPECT_EQ(found.Got.Channel, "SDA");
    const auto& samples = found.Got.Answers[0].Samples;
    EXPECT_EQ(std::vector<uint32_t>(samples.begin(), samples.end()), Lengths(Answer(Frame1)));
}

TEST_F(Recordings, TheChannelIsTheNamedOneOrTheFirstThatHoldsAnAnswer) {
    const Levels quiet = High(100) + Start(2000) + High(3000);
    std::string file = WriteVcd("two.vcd", {{"NOISE", quiet}, {"SDA", High(100) + Start() + Answer(Frame2) + High(100)}});
    Found any = Load(file);
    EXPECT_EQ(any.Frames, std::vector<uint64_t>{Frame2}) << any.Error;
    EXPECT_EQ(any.Got.Channel, "SDA");
    EXPECT_EQ(Load(file, "SDA").Frames, std::vector<uint64_t>{Frame2});

    struct Case {
        std::string File, Channel, Error;
    } errors[] = {
        {file, "NOISE", file + ": no complete sensor answer on channel NOISE"},
        {file, "CLK", file + ": no logic channel 'CLK' (its logic channels: NOISE, SDA)"},
        {WriteVcd("quiet.vcd", {{"A", quiet}}), "", (Folder / "quiet.vcd").string() + ": no complete sensor answer on any logic channel"},
        {(Folder / "missing.sr").string(), "", (Folder / "missing.sr").string() + ": cannot read it: No such file or directory"},
        {Folder.string(), "", Folder.string() + ": a folder, not a recording"},
        {Fifo(), "", (Folder / "fifo.vcd").string() + ": not a file (a FIFO or a device), not a recording"},
    };
    for (const Case& c : errors) {
        Found found = Load(c.File, c.Channel);
        EXPECT_TRUE(found.Frames.empty()) << c.Error;
        EXPECT_EQ(found.Error, c.Error);
    }
    std::ofstream(Folder / "text.sr") << "not a recording\n";
    Found text = Load((Folder / "text.sr").string());
    EXPECT_NE(text.Error.find("libsigrok cannot load it"), std::string::npos) << text.Error;
}

size_t LinesIn(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Time stamps that no recording of a sensor has refuse the file with the
// reason; long stretches of a still line cost nothing and change no answer.
TEST_F(Recordings, AVcdLoadsWhateverItsTimeStampsSay) {
    const Levels two = High(100) + Start() + Answer(Frame1) + High(2000) + Start() + Answer(Frame2) + High(300);
    const std::string vcd = VcdText({{"SDA", two}});
    const std::string next = "line " + std::to_string(LinesIn(vcd) + 1) + ": ";
    const std::string header = vcd.substr(0, vcd.find("#0"));
    const uint64_t endStamp = std::stoull(vcd.substr(vcd.rfind('#') + 1));
    const uint64_t longestUs = std::chrono::microseconds{LongestRun}.count();
    const std::string tooLong = " s after the first: longer than the bench can run (18000000 s)";
    const std::string pastLongest = std::to_string(longestUs + 1'000'000);
    const Levels dayBetween = High(100) + Start() + Answer(Frame1) + High(86'400'000'000) + Start() + Answer(Frame2) + High(300);
    struct Case {
        const char* What;
        std::string Text;
        std::vector<uint64_t> Frames;
        std::string Error;
    } cases[] = {
        {"a time stamp beyond 64 bits", vcd + "#99999999999999999999\n", {},
         next + "a time stamp beyond the largest that 64 bits hold (18446744073709551615)"},
        {"the largest stamp, long after the first", vcd + "#18446744073709551615\n", {},
         next + "time stamp #18446744073709551615 is 18446744073709" + tooLong},
        {"a stamp just past the longest run", vcd + "#" + pastLongest + "\n", {},
         next + "time stamp #" + pastLongest + " is 18000001" + tooLong},
        {"the time going back", vcd + "#5 1!\n", {},
         next + "time stamp #5 comes after #" + std::to_string(endStamp) + ": the time goes backwards"},
        {"a day of still line between the answers", VcdText({{"SDA", dayBetween}}), {Frame1, Frame2}, ""},
        {"a start low of an hour", VcdText({{"SDA", High(100) + Start(3'600'000'000) + Answer(Frame2) + High(300)}}),
         {Frame2}, ""},
        {"still for as long as the bench can run",
         VcdText({{"SDA", High(100) + Start() + Answer(Frame1) + High(longestUs - 20'000) + High(300)}}), {Frame1}, ""},
        {"a file cut in the second answer", vcd.substr(0, vcd.size() - 305), {Frame1}, ""},
        {"a header cut short", header.substr(0, header.size() / 2), {},
         "its VCD header has no end ($enddefinitions $end)"},
        {"a time step of 0", "$timescale 0 us $end" + vcd.substr(vcd.find('\n')), {},
         "its $timescale '0 us' is not a time step"},
        {"no time step", vcd.substr(vcd.find('\n') + 1), {},
         "the recording gives no sample rate (no $timescale in its VCD header)"},
    };
    for (const Case& c : cases) {
        const std::string file = Write("absurd.vcd", c.Text);
        Found found = Load(file);
        EXPECT_EQ(found.Frames, c.Frames) << c.What << ": " << found.Error;
        EXPECT_EQ(found.Error, c.Error.empty() ? "" : file + ": " + c.Error) << c.What;
    }
}

// A time step finer than the finest rate is read at that rate, each level's
// length divided down to it.
TEST_F(Recordings, AFineTimeStepIsReadAtTheFinestRate) {
    ASSERT_EQ(FinestVcdRate, 1'000'000u) << "the levels below are whole microseconds";
    const Levels line = High(100) + Start() + Answer(Frame1) + High(2000) + Start() + Answer(Frame2) + High(300);
    struct Case {
        const char* Timescale;
        uint64_t TicksPerUs;
    } cases[] = {{"1 ps", 1'000'000}, {"10 ns", 100}, {"100 ns", 10}, {"1 us", 1}};
    for (const Case& c : cases) {
        Found found = Load(Write("fine.vcd", VcdText({{"SDA", line}}, c.Timescale, c.TicksPerUs)));
        ASSERT_EQ(found.Frames, (std::vector<uint64_t>{Frame1, Frame2})) << c.Timescale << ": " << found.Error;
        EXPECT_EQ(found.Got.SampleRate, FinestVcdRate) << c.Timescale;
        const auto& samples = found.Got.Answers[1].Samples;
        EXPECT_EQ(std::vector<uint32_t>(samples.begin(), samples.end()), Lengths(Answer(Frame2))) << c.Timescale;
        // Nothing is made up before the first time stamp: the answer the
        // recording begins in had its start before it.
        const Levels late = Answer(Frame1) + High(2000) + Start() + Answer(Frame2) + High(300);
        Found inAnswer = Load(Write("late.vcd", VcdText({{"SDA", late}}, c.Timescale, c.TicksPerUs, 5'000'000)));
        EXPECT_EQ(inAnswer.Frames, std::vector<uint64_t>{Frame2}) << c.Timescale << ": " << inAnswer.Error;
    }
}

TEST(RealRecording, TheSigrokExampleHoldsOneAnswer) {
    // Kept only in the shared folder beside the tree, not in the repository.
    const fs::path file =
        (fs::path(BENCH_SOURCE_ROOT) / ".." / "shared" / "captures" / "am2302_1mhz.sr").lexically_normal();
    if (!fs::exists(file))
        GTEST_SKIP() << "no recording " << file.string()
                     << ": the real AM2302 answer's levels as libsigrok loads them not checked";
    Found found = Load(file.string());
    ASSERT_EQ(found.Frames, std::vector<uint64_t>{Frame1}) << found.Error;
    EXPECT_EQ(found.Got.Channel, "SDA");
    const auto& samples = found.Got.Answers[0].Samples;
    EXPECT_EQ(samples[0], 22u) << "response wait";
    EXPECT_EQ(samples[1], 79u) << "answer low";
    EXPECT_EQ(samples[2], 81u) << "answer high";
    EXPECT_EQ(samples[83], 47u) << "final low";
    // Every level as the loader has always found it.
    const std::vector<uint32_t> recorded = {
        22, 79, 81, 54, 27, 54, 26, 54, 27, 53, 27, 54, 27, 53, 27, 54, 73, 54, 26, 67, 74, 54, 73, 54, 27, 54, 73, 54,
        27, 53, 27, 54, 26, 54, 73, 67, 27, 54, 26, 54, 27, 54, 26, 54, 27, 53, 27, 54, 27, 53, 26, 67, 74, 54, 73, 54,
        74, 54, 26, 54, 74, 53, 74, 54, 74, 53, 26, 64, 74, 54, 73, 54, 27, 54, 26, 54, 27, 54, 26, 54, 27, 53, 73, 47};
    EXPECT_EQ(std::vector<uint32_t>(samples.begin(), samples.end()), recorded);
}

// ---- Replay ---------------------------------------------------------------

std::shared_ptr<Capture> CaptureOf(uint64_t rate, const std::vector<std::vector<uint32_t>>& answers) {
    auto capture = std::make_shared<Capture>();
    capture->SampleRate = rate;
    for (const auto& lengths : answers) {
        RecordedAnswer answer;
        std::copy(lengths.begin(), lengths.end(), answer.Samples.begin());
        capture->Answers.push_back(answer);
    }
    return capture;
}

// Supplies the sensor at 0; requests at 'at': 1 ms low, then released.
Picoseconds Request(Dht22& sensor, Picoseconds at) {
    sensor.SetLines(at, true, true);
    sensor.SetLines(at + 1ms, true, false);
    return at + 1ms;
}

TEST(Replay, EachLevelEndsAtItsRecordedTimeFromTheRelease) {
    // 3 MHz: a sample is 333,333.3 ps, so lengths rounded one by one would
    // drift; each edge is the recorded sample count since the release.
    std::vector<uint32_t> first = Lengths(Answer(Frame1)), second = Lengths(Answer(Frame2));
    for (auto* lengths : {&first, &second}) {
        for (uint32_t& n : *lengths) n *= 3;
    }
    Dht22Settings settings;
    settings.Recorded = CaptureOf(3'000'000, {first, second});
    settings.JitterUs = 5;  // a recording plays as recorded
    Dht22 sensor(settings);
    std::vector<uint64_t> sent;
    sensor.FrameSent = [&sent](uint64_t frame) { sent.push_back(frame); };
    sensor.SetLines(0s, true, false);
    HighReadCounter counter(sensor);  // told of each release as a UART would tell it

    const std::vector<uint32_t>* expected[] = {&first, &second, &first};
    for (int request = 0; request < 3; ++request) {
        Picoseconds release = Request(sensor, std::chrono::milliseconds(1500 + 2000 * uint64_t(request)));
        counter.ControlWritten(release, Uart::McrRts);
        const std::vector<uint32_t>& lengths = *expected[request];
        ASSERT_EQ(sensor.Edges.size(), lengths.size()) << "request " << request;
        uint64_t samples = 0;
        for (size_t i = 0; i < lengths.size(); ++i) {
            samples += lengths[i];
            EXPECT_EQ(sensor.Edges[i], release + Picoseconds{1s} * samples / 3'000'000) << "request " << request << " edge " << i;
        }
        EXPECT_FALSE(sensor.PullsLow(release + 10us)) << "the response wait is high";
        EXPECT_TRUE(sensor.PullsLow((sensor.Edges[0] + sensor.Edges[1]) / 2)) << "the answer's low";
        EXPECT_FALSE(sensor.PullsLow(sensor.Edges.back())) << "released at the end";
    }
    EXPECT_EQ(sent, (std::vector<uint64_t>{Frame1, Frame2, Frame1})) << "after the last answer, the first again";
    EXPECT_EQ(counter.Margins().FramesAnswered, 3u) << "recorded answers are whole answers";
}

TEST(Replay, AnswersOnlyWhenTheModelWould) {
    Dht22Settings settings;
    settings.Recorded = CaptureOf(1'000'000, {Lengths(Answer(Frame1))});
    Dht22 sensor(settings);
    sensor.SetLines(0s, true, false);
    Request(sensor, 500ms);  // supplied for less than 1 s
    sensor.SetLines(1200ms, true, true);
    sensor.SetLines(1200ms + 500us, true, false);  // too short a start
    EXPECT_TRUE(sensor.Edges.empty());
    Request(sensor, 1500ms);
    Request(sensor, 2500ms);  // 1 s after the previous request
    EXPECT_EQ(sensor.UnpoweredRequests, 1u);
    EXPECT_EQ(sensor.ShortStarts, 1u);
    EXPECT_EQ(sensor.Requests, 2u);
    EXPECT_EQ(sensor.EarlyRequests, 1u);
}

// ---- The bench's recordings ------------------------------------------------

class LineRecordings : public Recordings, public ::testing::WithParamInterface<const char*> {};

// The modem lines of one exchange with the model, recorded, read back: the
// data line holds the model's answer with its nominal lengths.
TEST_P(LineRecordings, HoldTheExchangeAsTheSensorAnswered) {
    Dht22Settings model;
    model.UseFrame = true;
    model.Frame = Frame2;
    std::array<Uart, 4> uarts;
    uarts[0].Attach(std::make_shared<Dht22>(model));
    uarts[1].Attach(std::make_shared<PullUp>());
    LineRecorder recorder;
    std::string error;
    const std::string file = (Folder / (std::string("lines.") + GetParam())).string();
    ASSERT_TRUE(recorder.Open(file, {0, 1}, error)) << error;
    auto write = [&](uint64_t us, int port, uint8_t mcr) {
        recorder.Advance(std::chrono::microseconds(us), uarts);
        uarts[size_t(port)].Write(Uart::ModemControl, mcr, std::chrono::microseconds(us));
    };
    write(10'000, 0, Uart::McrRts);
    write(20'000, 1, Uart::McrRts);
    write(1'500'000, 0, Uart::McrRts | Uart::McrDtr);
    write(1'510'000, 0, Uart::McrRts);
    ASSERT_TRUE(recorder.Close(1'520'000us, uarts, error)) << error;

    Found found = Load(file);
    ASSERT_EQ(found.Frames, std::vector<uint64_t>{Frame2}) << found.Error;
    EXPECT_EQ(found.Got.Channel, "COM1.DATA") << "RTS and DTR hold no answer";
    EXPECT_EQ(found.Got.SampleRate, LineRecorder::SampleRate);
    const auto& samples = found.Got.Answers[0].Samples;
    EXPECT_EQ(samples[0], Dht22::ResponseWaitUs);
    EXPECT_EQ(samples[1], NominalLevels.AnswerLowUs);
    EXPECT_EQ(samples[3], NominalLevels.BitLowUs);
    EXPECT_EQ(samples[83], NominalLevels.EndLowUs);
    for (const char* channel : {"COM1.RTS", "COM1.DTR", "COM2.RTS", "COM2.DTR", "COM2.DATA"}) {
        EXPECT_EQ(Load(file, channel).Error, file + ": no complete sensor answer on channel " + channel);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, LineRecordings, ::testing::Values("vcd", "sr"));

// A session file holds every sample; a VCD only the changes, its still
// stretches read shortened: both give the same answers, level for level.
TEST_F(Recordings, TheBenchsVcdAndSessionFileHoldTheSameAnswers) {
    Dht22Settings model;
    model.RandomHumidity = model.RandomTemperature = true;
    model.JitterUs = 3;
    std::array<Uart, 4> uarts;
    auto sensor = std::make_shared<Dht22>(model);
    std::vector<uint64_t> sent;
    sensor->FrameSent = [&sent](uint64_t frame) { sent.push_back(frame); };
    uarts[0].Attach(sensor);
    LineRecorder vcd, sr;
    std::string error;
    const std::string vcdFile = (Folder / "lines.vcd").string(), srFile = (Folder / "lines.sr").string();
    ASSERT_TRUE(vcd.Open(vcdFile, {0}, error)) << error;
    ASSERT_TRUE(sr.Open(srFile, {0}, error)) << error;
    auto write = [&](uint64_t ms, uint8_t mcr) {
        vcd.Advance(std::chrono::milliseconds(ms), uarts);
        sr.Advance(std::chrono::milliseconds(ms), uarts);
        uarts[0].Write(Uart::ModemControl, mcr, std::chrono::milliseconds(ms));
    };
    write(10, Uart::McrRts);
    for (uint64_t request : {1500, 3500, 5500, 12'000}) {  // the last after a long pause
        write(request, Uart::McrRts | Uart::McrDtr);
        write(request + 2, Uart::McrRts);
    }
    ASSERT_TRUE(vcd.Close(12'100ms, uarts, error)) << error;
    ASSERT_TRUE(sr.Close(12'100ms, uarts, error)) << error;

    Found fromVcd = Load(vcdFile), fromSr = Load(srFile);
    ASSERT_EQ(fromSr.Frames, sent) << fromSr.Error;
    ASSERT_EQ(fromVcd.Frames, sent) << fromVcd.Error;
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(fromVcd.Got.Answers[i].Samples, fromSr.Got.Answers[i].Samples) << "answer " << i;
    }
}

TEST_F(Recordings, ARecordingThatCannotBeWrittenIsRefused) {
    LineRecorder recorder;
    std::string error;
    const std::string txt = (Folder / "lines.txt").string(), nowhere = (Folder / "no" / "lines.vcd").string();
    EXPECT_FALSE(recorder.Open(txt, {0}, error));
    EXPECT_EQ(error, "--record " + txt + ": the name must end in .vcd or .sr");
    EXPECT_FALSE(LineRecorder().Open(nowhere, {0}, error));
    EXPECT_EQ(error, "--record " + nowhere + ": cannot write it: No such file or directory");
    EXPECT_FALSE(fs::exists(Folder / "no")) << "no folder is made";
}

}  // namespace
