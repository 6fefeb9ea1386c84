/*
 * Checks how marked-up text is turned into styled runs and how colour strings are read. Each test
 * walks a table: RichText::Parse gets a text, a base colour and size 20, and its runs are compared
 * field by field with the expected ones, while Color::Parse is compared with an optional colour.
 * The table rows fix the rule that markup the parser cannot use stays in the text as plain
 * characters.
 */
#include <gtest/gtest.h>

#include "platform/engine/ui/RichText.h"

using engine::Color;
using engine::RichText;
using engine::TextRun;

// Tags close innermost first. In the crossed row </b> meets an open <i>, so it stays as text and
// both styles go on until </i>; an opening tag with an unusable value, such as size -3, is also
// kept as text.
TEST(RichText, MarkupBecomesStyledRuns) {
    const Color base = Color::white();
    const Color red = Color(1, 0, 0, 1);
    struct Case {
        const char* text;
        std::vector<TextRun> expected;
    };
    const Case cases[] = {
        {"plain", {{"plain", base, false, false, 20}}},
        {"a <b>bold</b> word",
         {{"a ", base, false, false, 20}, {"bold", base, true, false, 20}, {" word", base, false, false, 20}}},
        {"<color=#FF0000>red</color>", {{"red", red, false, false, 20}}},
        {"<color=red><i>x</i>y</color>z",
         {{"x", red, false, true, 20}, {"y", red, false, false, 20}, {"z", base, false, false, 20}}},
        {"<size=40>big</size>", {{"big", base, false, false, 40}}},
        {"<color=#00000080>half</color>", {{"half", Color(0, 0, 0, 128 / 255.0f), false, false, 20}}},
        {"<b>left open", {{"left open", base, true, false, 20}}},
        {"<b>crossed<i> tags</b></i>", {{"crossed", base, true, false, 20}, {" tags</b>", base, true, true, 20}}},
        {"1 < 2 and <unknown>tag", {{"1 < 2 and <unknown>tag", base, false, false, 20}}},
        {"<color=nocolor>x</color>", {{"<color=nocolor>x</color>", base, false, false, 20}}},
        {"<size=-3>x", {{"<size=-3>x", base, false, false, 20}}},
        {"</b>stray", {{"</b>stray", base, false, false, 20}}},
        {"ends with <", {{"ends with <", base, false, false, 20}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto runs = RichText::Parse(c.text, base, 20);
        // The sizes must match before the loop, because it indexes the expected runs by the parsed
        // count.
        ASSERT_EQ(runs.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.expected[i].text) << c.text;
            EXPECT_TRUE(engine::Approximately(runs[i].color, c.expected[i].color)) << c.text;
            EXPECT_EQ(runs[i].bold, c.expected[i].bold) << c.text;
            EXPECT_EQ(runs[i].italic, c.expected[i].italic) << c.text;
            EXPECT_EQ(runs[i].size, c.expected[i].size) << c.text;
        }
    }
    // A faded text (a canvas group at 0, an element fading out) fades its coloured runs too.
    auto faded = RichText::Parse("<color=#FF0000>red</color> <color=#00000080>half</color>", Color(1, 1, 1, 0.5f), 20);
    // The space between the two coloured words is a run of its own, so the second colour is at
    // index 2.
    ASSERT_EQ(faded.size(), 3u);
    EXPECT_FLOAT_EQ(faded[0].color.a, 0.5f);
    // The tag's alpha is multiplied by the base alpha: 128 / 255 * 0.5 is about 0.251, the same
    // number as 0.25 * 128 / 127.5.
    EXPECT_FLOAT_EQ(faded[2].color.a, 0.25f * 128 / 127.5f);
    auto hidden = RichText::Parse("<color=red>gone</color>", Color(1, 1, 1, 0), 20);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].color.a, 0.f);
    EXPECT_EQ(RichText::StripTags("<b>#12</b> <color=yellow>new</color>"), "#12 new");
    // With rich off, the tags are ordinary characters and the text comes back as one run.
    auto off = RichText::Parse("<b>as is</b>", base, 20, false, false, /*rich*/ false);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].text, "<b>as is</b>");
}

TEST(RichText, ColoursParseFromHexAndNames) {
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    // Hex is accepted with or without the hash, in 3, 6 or 8 digits with alpha last, and names
    // ignore case. A hash demands hex digits, so "#red" fails although the plain name is a colour.
    const Case cases[] = {
        {"#fff", Color(1, 1, 1, 1)},      {"#00FF00", Color(0, 1, 0, 1)}, {"0000ff", Color(0, 0, 1, 1)},
        {"#FF000000", Color(1, 0, 0, 0)}, {"White", Color(1, 1, 1, 1)},   {"#12345", std::nullopt},
        {"#GGGGGG", std::nullopt},        {"#red", std::nullopt},         {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = Color::Parse(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_TRUE(engine::Approximately(*got, *c.expected)) << c.text;
        }
    }
}
