// BoundedText: the record's size, the cut at the bound on every kind of
// store, stores of a text into itself, and comparison.
#include <gtest/gtest.h>

#include <string>

#include "text/bounded.hpp"

namespace {

template <unsigned N>
std::string Str(const BoundedText<N>& text) {
    return std::string(text.Chars, text.Length);
}

TEST(BoundedText, IsALengthByteAndNCharacters) {
    EXPECT_EQ(sizeof(BoundedText<1>), 2u);
    EXPECT_EQ(sizeof(BoundedText<10>), 11u);
    EXPECT_EQ(sizeof(BoundedText<70>), 71u);
    EXPECT_EQ(sizeof(BoundedText<80>), 81u);
    EXPECT_EQ(sizeof(BoundedText<255>), 256u);
}

// Module-level texts, and records that hold them (declared with {}), are
// initialised at compile time: the DOS build runs no constructors.
struct RecordWithTexts {
    uint8_t Count;
    BoundedText<70> Titles[3];
};
constexpr BoundedText<4> ConstantText;
[[maybe_unused]] constinit RecordWithTexts ConstantRecord{};
static_assert(ConstantText.Length == 0, "a module-level text starts empty");

struct StoreCase {
    const char* Value;
    const char* Kept;  // what a BoundedText<5> keeps of it
};

const StoreCase StoreCases[] = {
    {"", ""},
    {"a", "a"},
    {"abcd", "abcd"},
    {"abcde", "abcde"},
    {"abcdef", "abcde"},
    {"abcdefghijklmnop", "abcde"},
};

TEST(BoundedText, ConstructionFromALiteralKeepsTheFirstNCharacters) {
    for (const StoreCase& c : StoreCases) {
        BoundedText<5> text(c.Value);
        EXPECT_EQ(Str(text), c.Kept) << c.Value;
    }
}

TEST(BoundedText, ConstructionFromCharactersAndCountKeepsTheFirstN) {
    for (const StoreCase& c : StoreCases) {
        const std::string value = c.Value;
        BoundedText<5> text(value.data(), uint16_t(value.size()));
        EXPECT_EQ(Str(text), c.Kept) << c.Value;
    }
}

TEST(BoundedText, ConstructionFromAnotherBoundKeepsTheFirstN) {
    for (const StoreCase& c : StoreCases) {
        Text255 wide(c.Value);
        BoundedText<5> narrow(wide);
        EXPECT_EQ(Str(narrow), c.Kept) << c.Value;
        BoundedText<80> widened(narrow);
        EXPECT_EQ(Str(widened), c.Kept) << c.Value;
    }
}

TEST(BoundedText, AssignmentKeepsTheFirstNAndReplacesTheOldValue) {
    for (const StoreCase& c : StoreCases) {
        BoundedText<5> fromText("zzzzz");
        fromText = Text255(c.Value);
        EXPECT_EQ(Str(fromText), c.Kept) << c.Value;

        BoundedText<5> fromLiteral("zzzzz");
        fromLiteral = c.Value;
        EXPECT_EQ(Str(fromLiteral), c.Kept) << c.Value;
    }
}

TEST(BoundedText, AssigningACStringLongerThan255KeepsItsFirst255) {
    const std::string longValue(300, 'q');
    Text255 text;
    text = longValue.c_str();
    EXPECT_EQ(Str(text), std::string(255, 'q'));
}

struct AppendCase {
    const char* Start;
    const char* Added;
    const char* Kept;  // in a BoundedText<5>
};

const AppendCase AppendCases[] = {
    {"", "", ""},
    {"", "abc", "abc"},
    {"ab", "cd", "abcd"},
    {"ab", "cde", "abcde"},
    {"ab", "cdefgh", "abcde"},
    {"abcde", "f", "abcde"},
};

TEST(BoundedText, AppendingKeepsTheFirstNCharactersOfTheWhole) {
    for (const AppendCase& c : AppendCases) {
        BoundedText<5> byText(c.Start);
        byText += Text255(c.Added);
        EXPECT_EQ(Str(byText), c.Kept) << c.Start << " + " << c.Added;

        BoundedText<5> byLiteral(c.Start);
        byLiteral += c.Added;
        EXPECT_EQ(Str(byLiteral), c.Kept) << c.Start << " + " << c.Added;

        BoundedText<5> byChar(c.Start);
        for (const char* ch = c.Added; *ch != 0; ++ch) byChar += *ch;
        EXPECT_EQ(Str(byChar), c.Kept) << c.Start << " + " << c.Added;
    }
}

TEST(BoundedText, ConcatenationGivesA255TextCutAt255) {
    const BoundedText<200> a(std::string(200, 'a').c_str());
    const BoundedText<100> b(std::string(100, 'b').c_str());
    const std::string cut = std::string(200, 'a') + std::string(55, 'b');

    EXPECT_EQ(Str(a + b), cut);
    EXPECT_EQ(Str(a + std::string(100, 'b').c_str()), cut);
    EXPECT_EQ(Str(std::string(200, 'a').c_str() + b), cut);
    EXPECT_EQ(Str(BoundedText<3>("ab") + "cd"), "abcd");  // not cut at 3
}

TEST(BoundedText, StoringATextIntoItselfIsSafe) {
    BoundedText<10> text("abc");
    BoundedText<10>& same = text;
    text = same;
    EXPECT_EQ(Str(text), "abc");

    text += same;
    EXPECT_EQ(Str(text), "abcabc");
    text += same;  // only the first 4 of the 6 fit
    EXPECT_EQ(Str(text), "abcabcabca");

    BoundedText<10> joined("xyz");
    joined = joined + joined;
    EXPECT_EQ(Str(joined), "xyzxyz");

    // Longer than half the bound: only the front of the copy fits.
    Text255 full(std::string(200, 'f').c_str());
    full.Chars[0] = 'F';
    full += full;
    ASSERT_EQ(full.Length, 255);
    EXPECT_EQ(full.Chars[200], 'F');
    EXPECT_EQ(Str(full).substr(201), std::string(54, 'f'));
}

TEST(BoundedText, ComparesCharactersAndLengthAcrossBounds) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    const Case cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"", "a", false},
        {"ABC", "abc", false},
    };
    for (const Case& c : cases) {
        const BoundedText<3> a(c.A);
        const Text255 b(c.B);
        EXPECT_EQ(a == b, c.Same) << c.A << " vs " << c.B;
        EXPECT_EQ(a != b, !c.Same) << c.A << " vs " << c.B;
        EXPECT_EQ(a == c.B, c.Same) << c.A << " vs " << c.B;
        EXPECT_EQ(a != c.B, !c.Same) << c.A << " vs " << c.B;
    }
}

TEST(BoundedText, NeverEqualsACStringLongerThan255) {
    // 300 mod 256 is 44: a length kept in a byte must not make these match.
    const std::string longValue(300, 'x');
    const Text255 shortText(std::string(44, 'x').c_str());
    const Text255 fullText(longValue.c_str());
    EXPECT_FALSE(shortText == longValue.c_str());
    EXPECT_FALSE(fullText == longValue.c_str());
    EXPECT_TRUE(fullText != longValue.c_str());
}

TEST(BoundedText, AtCountsFromOneAndGivesZeroOutsideTheText) {
    const BoundedText<5> text("abc");
    const struct {
        uint16_t Position;
        char Expected;
    } cases[] = {{0, 0}, {1, 'a'}, {3, 'c'}, {4, 0}, {5, 0}, {300, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(text.At(c.Position), c.Expected) << c.Position;
    }
}

}  // namespace
