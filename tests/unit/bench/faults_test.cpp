// Random faults (--random-faults): the schedule a seed draws, its faults in
// the settings as their own options put them there, the spare disks, and
// the report's field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bench/commandline.hpp"
#include "bench/faults.hpp"
#include "bench/report.hpp"
#include "temp_folder.hpp"

using namespace Bench;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t Day = 86400;

FaultRates EveryKind(double perDay) {
    FaultRates rates;
    rates.PerDay.fill(perDay);
    return rates;
}

std::vector<DrawnFault> OfGroup(const std::vector<DrawnFault>& faults, bool disk) {
    std::vector<DrawnFault> group;
    for (const DrawnFault& f : faults) {
        if (OnTheDisk(f.Kind) == disk) group.push_back(f);
    }
    return group;
}

bool Same(const std::vector<DrawnFault>& a, const std::vector<DrawnFault>& b) {
    auto key = [](const DrawnFault& f) { return std::tuple(f.Kind, f.At, f.Seconds, f.JitterUs, f.Disk, f.OtherRun); };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](auto& x, auto& y) { return key(x) == key(y); });
}

TEST(RandomFaults, ASeedDrawsOneScheduleAndEachGroupItsOwn) {
    const FaultRates rates = EveryKind(1);
    const auto drawn = DrawFaults(rates, 30 * Day, 7);
    EXPECT_TRUE(Same(drawn, DrawFaults(rates, 30 * Day, 7)));
    EXPECT_FALSE(Same(drawn, DrawFaults(rates, 30 * Day, 8)));
    // The disk's faults stay where they were when the sensor's rates change.
    FaultRates fewer = rates;
    fewer[FaultKind::Silent] = 0;
    fewer[FaultKind::Jitter] = 5;
    EXPECT_TRUE(Same(OfGroup(drawn, true), OfGroup(DrawFaults(fewer, 30 * Day, 7), true)));
    EXPECT_TRUE(DrawFaults(FaultRates{}, 30 * Day, 7).empty());
}

// One drive and one sensor: a group's faults one after another, each at
// least a second after the one before has ended, every one within the
// span; a kind without a rate never comes.
TEST(RandomFaults, AGroupsFaultsNeverOverlap) {
    FaultRates rates = EveryKind(20);
    rates[FaultKind::Checksum] = 0;
    const auto drawn = DrawFaults(rates, 10 * Day, 3);
    for (bool disk : {true, false}) {
        const auto group = OfGroup(drawn, disk);
        ASSERT_GT(group.size(), 10u);
        for (size_t i = 1; i < group.size(); ++i) {
            EXPECT_GT(group[i].At, group[i - 1].At + group[i - 1].Seconds) << i;
        }
        EXPECT_LT(group.back().At, 10 * Day);
    }
    for (const DrawnFault& f : drawn) EXPECT_NE(f.Kind, FaultKind::Checksum);
}

// About four a day: a little fewer, as a group is free of faults only
// part of the time.
TEST(RandomFaults, TheDefaultMixGivesAboutFourADay) {
    const FaultRates rates = DefaultFaultRates(true);
    EXPECT_EQ(rates[FaultKind::Swap], 0.5);
    EXPECT_EQ(DefaultFaultRates(false)[FaultKind::Swap], 0);
    EXPECT_EQ(DefaultFaultRates(false)[FaultKind::DiskOut], 1);
    const double perDay = double(DrawFaults(rates, 365 * Day, 1).size()) / 365;
    EXPECT_GT(perDay, 3.5);
    EXPECT_LE(perDay, 4.2);
}

// The words of a text as a shell splits it: at blanks, but not inside
// '...', and a character after \ as it is.
std::vector<std::string> ShellWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, escaped = false, any = false;
    for (char ch : text) {
        if (escaped) {
            word += ch;
            escaped = false;
        } else if (ch == '\'') {
            quoted = !quoted;
            any = true;
        } else if (ch == '\\' && !quoted) {
            escaped = any = true;
        } else if (ch == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

struct Folders : ::testing::Test {
    fs::path Root;
    void SetUp() override { Root = BenchTest::MakeTempFolder("benchfaults"); }
    void TearDown() override { fs::remove_all(Root); }
};

// The printed options of each fault, read back by the command line, put
// into the settings what the schedule put there: a run with them is the
// same run.
TEST_F(Folders, EachFaultsOptionsPutItWhereTheScheduleDoes) {
    FaultSchedule schedule;
    schedule.Places = {Root / "spare disks", Root / "drive"};
    schedule.Faults = DrawFaults(EveryKind(4), 5 * Day, 11);
    DiskSchedule disk;
    Dht22Settings sensor;
    AddFaults(schedule, disk, sensor);
    std::vector<std::string> words{"pcsim", "--keys", "", "--drive", schedule.Places.Drive.string()};
    fs::create_directories(schedule.Places.Drive);
    for (const DrawnFault& f : schedule.Faults) {
        if (f.Kind == FaultKind::Swap) fs::create_directories(SpareDisk(schedule.Places, f.Disk));
        for (const std::string& word : ShellWords(FaultOptions(f, schedule.Places))) words.push_back(word);
    }
    words.push_back("x.com");
    std::vector<const char*> args;
    for (const std::string& word : words) args.push_back(word.c_str());
    CommandLine line;
    std::string refusal;
    ASSERT_EQ(ParseCommandLine(int(args.size()), args.data(), line, refusal), Parsed::Run) << refusal;
    const DiskSchedule& read = line.Settings.Disk;
    auto windows = [](const std::vector<DiskSchedule::Window>& w) {
        std::vector<std::pair<Picoseconds, Picoseconds>> pairs;
        for (const auto& window : w) pairs.emplace_back(window.From, window.To);
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    EXPECT_EQ(windows(read.Out), windows(disk.Out));
    EXPECT_EQ(windows(read.WriteProtected), windows(disk.WriteProtected));
    EXPECT_EQ(windows(read.Full), windows(disk.Full));
    ASSERT_EQ(read.Swaps.size(), disk.Swaps.size());
    for (size_t i = 0; i < disk.Swaps.size(); ++i) {
        EXPECT_EQ(read.Swaps[i].At, disk.Swaps[i].At);
        EXPECT_EQ(read.Swaps[i].Folder, disk.Swaps[i].Folder);
    }
    const std::vector<Dht22Spell>& spells = line.Settings.Sensor.Spells;
    ASSERT_EQ(spells.size(), sensor.Spells.size());
    for (size_t i = 0; i < spells.size(); ++i) {
        EXPECT_EQ(spells[i].What, sensor.Spells[i].What);
        EXPECT_EQ(spells[i].From, sensor.Spells[i].From);
        EXPECT_EQ(spells[i].To, sensor.Spells[i].To);
        EXPECT_EQ(spells[i].JitterUs, sensor.Spells[i].JitterUs);
    }
    for (FaultKind kind : {FaultKind::Swap, FaultKind::Jitter, FaultKind::DiskFull, FaultKind::StuckLow}) {
        EXPECT_TRUE(std::any_of(schedule.Faults.begin(), schedule.Faults.end(), [kind](auto& f) { return f.Kind == kind; }))
            << "no " << FaultKindNames[size_t(kind)] << " drawn to try";
    }
}

std::string Content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each swap's disk made afresh: empty, or holding another run's log of the
// day before, in the program's form; a disk that is there already is not
// made over.
TEST_F(Folders, SpareDisksAreMadeAsTheScheduleSays) {
    FaultSchedule schedule;
    schedule.Seed = 5;
    schedule.Places = {Root, Root / "drive"};
    DrawnFault empty{FaultKind::Swap, 100, 600, 0, 1, false}, other{FaultKind::Swap, 900, 600, 0, 2, true};
    schedule.Faults = {empty, other};
    const CalendarDate date = std::chrono::year{2026} / 3 / 1;
    EXPECT_EQ(MakeSpareDisks(schedule, date), "");
    EXPECT_TRUE(fs::is_empty(Root / "DISK1"));
    const std::string log = Content(Root / "DISK2" / "NAMERENO.CSV");
    EXPECT_EQ(log, OtherRunsLog(date, 5, 2));
    EXPECT_EQ(log.rfind("----------------------------------------\r\n"
                        "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky\r\n28.2.2026, ", 0), 0u)
        << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_NE(MakeSpareDisks(schedule, date).find("DISK1: it is there already"), std::string::npos);
}

TEST(RandomFaults, TheReportGivesThemLastAndOnlyWhenDrawn) {
    FaultSchedule schedule;
    schedule.Places = {"spare", "."};
    schedule.Faults = {{FaultKind::Silent, 700, 60}, {FaultKind::DiskOut, 50, 100}};
    const auto plain = nlohmann::ordered_json::parse(ReportJson(RunReport{}));
    const auto with = nlohmann::ordered_json::parse(ReportJson(RunReport{}, &schedule));
    EXPECT_FALSE(plain.contains("random_faults"));
    EXPECT_EQ(with.size(), plain.size() + 1);
    EXPECT_EQ(std::prev(with.end()).key(), "random_faults");
    const auto& faults = with["random_faults"];
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0], nlohmann::ordered_json::parse(
                             R"({"kind": "disk-out", "at": 50, "seconds": 100, "options": "--disk-out 50-150"})"));
    EXPECT_EQ(faults[1]["options"], "--fault-window silent:700-760");
}

}  // namespace
