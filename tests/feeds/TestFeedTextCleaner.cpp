/*
 * Checks the feed text clean-up against a slow reference that applies the same rules one at a
 * time. A table of cases pins both the reference and the cleaner; the exhaustive and the seeded
 * random tests then need only the two to agree. Those comparisons clean each text as UTF-16 and as
 * UTF-8 and expect one answer. The later tests pass in clocks that stand still or jump, so the
 * time watch holds or breaks at a chosen reading without waiting. A broken watch shows as an empty
 * optional and, where there is a logbook, a line naming the place.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <ostream>
#include <random>
#include <set>

#include "feeds/FeedTextCleaner.h"
#include "platform/Clock.h"
#include "support/FakeLogbookWriter.h"
#include "support/TempHome.h"

// Lets failures show the texts themselves.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kPulloutBreakLine =
    QStringLiteral("writeWatchTimeBreakLog(watchBreak:RSSReader:pulloutTextString)");
const QString kHeadBreakLine = QStringLiteral("writeWatchTimeBreakLog(watchBreak:RSSReader:removeHeadSpace)");

class FeedTextCleanerTest : public ::testing::Test {
    TempHome m_home;
};

// The clean-up done the slow way, one pass and one rule at a time, as the rules are worded.
QString cleanPassByPass(QString s) {
    // The order is part of the rules. The bare "<" also matches every anchor and span, so it has
    // to come last: tried first on "Read <a href="x">more</a> here" it would take only the tags
    // and leave "more" behind.
    static const QString rules[3][2] = {{QStringLiteral("<a"), QStringLiteral("/a>")},
                                        {QStringLiteral("<span"), QStringLiteral("/span>")},
                                        {QStringLiteral("<"), QStringLiteral(">")}};
    for (;;) {
        bool applied = false;
        // Each removal ends the pass and starts again from the first rule, because the joined text
        // may hold a new mark. In "<<span>x</span>a href>y/a>z" the span goes first and leaves "<a
        // href>y/a>z", which the anchor rule then takes, giving "z".
        for (const auto& rule : rules) {
            const qsizetype open = s.indexOf(rule[0]);
            if (open < 0) {
                continue;
            }
            // Searching from the opening mark ignores closers before it. In "/a> <a>x" the "/a>"
            // at 0 does not count for the "<a" at 4, so the text is cut to "/a> " and later
            // trimmed to "/a>".
            const qsizetype close = s.indexOf(rule[1], open);
            if (close < 0) {
                // A mark that never closes drops the rest of the text. The later rules still run
                // on what is left, and applied stays false: a cut joins nothing, so it calls for
                // no new pass.
                s.truncate(open);
                continue;
            }
            qsizetype end = close + rule[1].size();
            if (end < s.size() && s[end] == u'\n') {
                ++end;
            }
            s.remove(open, end - open);
            applied = true;
            break;
        }
        // Entities wait until no tag is left, and go one per pass. Removing a tag can complete
        // one: "&nb<i>sp;x" turns into "&nbsp;x" first and into " x" on the next pass.
        if (!applied) {
            const qsizetype nbsp = s.indexOf(QStringLiteral("&nbsp;"));
            if (nbsp >= 0) {
                s.replace(nbsp, 6, QStringLiteral(" "));
                applied = true;
            }
        }
        if (!applied) {
            break;
        }
    }
    const qsizetype lt = s.indexOf(QStringLiteral("&lt;"));
    if (lt >= 0) {
        s.truncate(lt);
    }
    // Control characters turn into spaces before the trims, since the head trim knows no tab or
    // line feed: "\ta\tb\rc\x01" becomes " a b c " here and "a b c" below.
    for (QChar& c : s) {
        if (c.unicode() <= 0x1f) {
            c = u' ';
        }
    }
    while (!s.isEmpty()) {
        bool removed = false;
        if (s.startsWith(u' ')) {
            s.remove(0, 1);
            removed = true;
        }
        if (s.startsWith(QChar(0x3000))) {
            s.remove(0, 1);
            removed = true;
        }
        if (!removed) {
            break;
        }
    }
    while (!s.isEmpty() && s.back().unicode() <= 0x20) {
        s.chop(1);
    }
    return s;
}

QString printable(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x3000) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    return out;
}

// The clean-up of a text, checked to be the same on its UTF-16 and its UTF-8 form.
std::optional<QString> cleanBothForms(const FeedTextCleaner& cleaner, const QString& text) {
    const std::optional<QString> utf16 = cleaner.pulloutTextString(text);
    const QByteArray bytes = text.toUtf8();
    const std::optional<QString> utf8 = cleaner.pulloutTextString(QByteArrayView(bytes));
    // Non-fatal, so a caller still gets the UTF-16 answer to check. Each call cleans twice, so the
    // tests that count clock readings call the cleaner directly instead.
    EXPECT_EQ(utf16, utf8) << "UTF-8 and UTF-16 differ on " << bytes.constData();
    return utf16;
}

struct CleanCase {
    const char* name;
    QString input;
    QString expected;
};

const QString kIdeographicSpace = QString(QChar(0x3000));

const std::vector<CleanCase>& cleanCases() {
    // Some rows pin effects that surprise. "<a" also opens "<abbr", and "</abbr>" holds no "/a>",
    // so "before <abbr title="t">HTML</abbr> after" is cut to "before". In "<span <a /span> x
    // /a>tail" the anchor rule goes first and takes the only "/span>" with it; the span left open
    // then cuts everything. Marks match by case, so "<A href="y">x</A>" loses its tags but keeps
    // "x".
    static const std::vector<CleanCase> cases = {
        {"anchor goes with its link text", QStringLiteral("Read <a href=\"x\">more</a> here"),
         QStringLiteral("Read  here")},
        {"paragraph tags go, text stays", QStringLiteral("<p>Hello</p>"), QStringLiteral("Hello")},
        {"line feed after a removed tag goes too", QStringLiteral("<p>\nHello</p>\nWorld"),
         QStringLiteral("HelloWorld")},
        {"only one line feed goes with a tag", QStringLiteral("A<br>\n\nB"), QStringLiteral("A B")},
        {"line feed after a removed anchor goes too", QStringLiteral("A<a>x</a>\nB"), QStringLiteral("AB")},
        {"greater-than before the first tag stays", QStringLiteral("5 > 3 <b>yes</b>"),
         QStringLiteral("5 > 3 yes")},
        {"unclosed tag cuts the text", QStringLiteral("text <b>x</b> <unclosed"), QStringLiteral("text x")},
        {"abbr counts as an anchor and cuts when no /a> follows",
         QStringLiteral("before <abbr title=\"t\">HTML</abbr> after"), QStringLiteral("before")},
        {"abbr counts as an anchor up to the next /a>",
         QStringLiteral("x <abbr>y</abbr> z <a href=q>w</a> end"), QStringLiteral("x  end")},
        {"span goes with its content", QStringLiteral("a <span class=\"c\">hidden</span>b"),
         QStringLiteral("a b")},
        {"unclosed span cuts the text", QStringLiteral("a <b>c</b> <span>b"), QStringLiteral("a c")},
        {"unclosed anchor cuts, later tags still go", QStringLiteral("x <b>y</b> <a href=z>never closed"),
         QStringLiteral("x y")},
        {"every anchor before any span", QStringLiteral("<span <a /span> x /a>tail"), QStringLiteral("")},
        {"close search starts at the anchor", QStringLiteral("/a> <a>x"), QStringLiteral("/a>")},
        {"removed anchor joins an anchor", QStringLiteral("<<a x/a>a y/a>z"), QStringLiteral("z")},
        {"removed span joins an anchor", QStringLiteral("<<span>x</span>a href>y/a>z"), QStringLiteral("z")},
        {"removed span joins a span", QStringLiteral("<sp<span>/span>an>q</span>r"), QStringLiteral("r")},
        {"removed tag joins an entity", QStringLiteral("&nb<i>sp;x"), QStringLiteral("x")},
        {"removed tag joins an escaped less-than", QStringLiteral("ok &l<b>t;gone"), QStringLiteral("ok")},
        {"upper-case anchor is a plain tag", QStringLiteral("<A href=\"y\">x</A>"), QStringLiteral("x")},
        {"two nbsp entities give two spaces", QStringLiteral("a&nbsp;&nbsp;b"), QStringLiteral("a  b")},
        {"escaped less-than cuts the rest", QStringLiteral("1 &lt; 2 and more"), QStringLiteral("1")},
        {"only blanks become empty",
         QStringLiteral("  ") + kIdeographicSpace + QStringLiteral("\n ") + kIdeographicSpace +
             QStringLiteral(" \n"),
         QString()},
        {"trailing ideographic space stays", QStringLiteral("text") + kIdeographicSpace,
         QStringLiteral("text") + kIdeographicSpace},
        {"ideographic space behind a line feed stays",
         QStringLiteral("x") + kIdeographicSpace + QStringLiteral("\n"),
         QStringLiteral("x") + kIdeographicSpace},
        {"leading ideographic spaces go", kIdeographicSpace + kIdeographicSpace + QStringLiteral(" x"),
         QStringLiteral("x")},
        {"control characters become spaces", QStringLiteral("\ta\tb\rc\x01"), QStringLiteral("a b c")},
        {"empty stays empty", QString(), QString()},
        {"plain text untouched", QStringLiteral("Nothing to do here."),
         QStringLiteral("Nothing to do here.")},
    };
    return cases;
}

TEST_F(FeedTextCleanerTest, CleansEveryCaseOfTheTable) {
    const FeedTextCleaner cleaner;
    for (const CleanCase& c : cleanCases()) {
        SCOPED_TRACE(c.name);
        // The reference has to meet the table as well, because the exhaustive and random tests
        // below take its answer as the expectation.
        EXPECT_EQ(cleanPassByPass(c.input), c.expected);
        const std::optional<QString> cleaned = cleanBothForms(cleaner, c.input);
        ASSERT_TRUE(cleaned.has_value());
        EXPECT_EQ(*cleaned, c.expected);
    }
}

// The trims are called alone here, without the step that turns control characters into spaces, so
// their different reach shows: the head takes spaces and ideographic spaces but keeps a tab, the
// tail takes everything up to 0x20 but keeps an ideographic space.
TEST_F(FeedTextCleanerTest, TrimsHeadAndTailAsymmetrically) {
    const FeedTextCleaner cleaner;
    const QString ideo = kIdeographicSpace;
    EXPECT_EQ(cleaner.removeHeadSpace(QStringLiteral(" ") + ideo + ideo + QStringLiteral("  x ")),
              QStringLiteral("x "));
    EXPECT_EQ(cleaner.removeHeadSpace(QStringLiteral("\tx")), QStringLiteral("\tx"));
    EXPECT_EQ(cleaner.removeHeadSpace(QStringLiteral("   ")), QString());
    EXPECT_EQ(cleaner.removeTailSpace(QStringLiteral(" x \t\n\r ")), QStringLiteral(" x"));
    EXPECT_EQ(cleaner.removeTailSpace(QStringLiteral("x") + ideo + QStringLiteral(" ")),
              QStringLiteral("x") + ideo);
    EXPECT_EQ(cleaner.removeTailSpace(QStringLiteral("\x01\x1f ")), QString());
}

// Every string of up to seven characters drawn from the characters of the anchor and tag marks.
TEST_F(FeedTextCleanerTest, MatchesPassByPassOnEveryShortString) {
    const FeedTextCleaner cleaner;
    // Six characters and lengths 0 to 7 make 335923 strings. Seven is enough for a whole anchor
    // with its line feed, "<a>/a>\n", and for a removal that joins a new mark, as in "<<a/a>a".
    const QString alphabet = QStringLiteral("<a/>\nx");
    QString s;
    std::vector<int> digits;
    for (int length = 0; length <= 7; ++length) {
        digits.assign(length, 0);
        for (;;) {
            s.resize(length);
            for (int i = 0; i < length; ++i) {
                s[i] = alphabet[digits[i]];
            }
            const std::optional<QString> cleaned = cleanBothForms(cleaner, s);
            ASSERT_TRUE(cleaned.has_value());
            ASSERT_EQ(*cleaned, cleanPassByPass(s)) << printable(s).toStdString();
            // Counts up like an odometer over the alphabet. For length 2, "<<" is followed by
            // "<a"; after "<x" the last digit wraps to 0 and the carry gives "a<". When the carry
            // runs off the front, i is -1 and the length is done; length 0 gets there at once,
            // after checking the empty string.
            int i = length - 1;
            while (i >= 0 && ++digits[i] == alphabet.size()) {
                digits[i--] = 0;
            }
            if (i < 0) {
                break;
            }
        }
    }
}

// Random descriptions built from the marks themselves, so removals keep joining their
// neighbours into new marks.
TEST_F(FeedTextCleanerTest, MatchesPassByPassOnRandomMarkup) {
    // Holds whole marks and pieces of them, so neighbours can also meet as a mark without a
    // removal: "<sp" and "an" make "<span", "&" and "lt;" make "&lt;".
    const QStringList marks = {
        QStringLiteral("<a"),    QStringLiteral("/a>"),  QStringLiteral("<span"),  QStringLiteral("/span>"),
        QStringLiteral("<"),     QStringLiteral(">"),    QStringLiteral("&nbsp;"), QStringLiteral("&lt;"),
        QStringLiteral("\n"),    QStringLiteral(" "),    kIdeographicSpace,        QStringLiteral("\t"),
        QStringLiteral("a"),     QStringLiteral("s"),    QStringLiteral("p"),      QStringLiteral("n"),
        QStringLiteral("/"),     QStringLiteral("&"),    QStringLiteral("nbsp;"),  QStringLiteral("lt;"),
        QStringLiteral("x"),     QStringLiteral("word"), QStringLiteral("<sp"),    QStringLiteral("an"),
        QStringLiteral("/span"), QStringLiteral("<b>"),  QStringLiteral("</a>"),   QStringLiteral("</span>"),
    };
    const FeedTextCleaner cleaner;
    std::mt19937 random(20260218);
    std::uniform_int_distribution<qsizetype> pick(0, marks.size() - 1);
    for (int round = 0; round < 40000; ++round) {
        // The first 39000 rounds use 1 to 40 marks, the last 1000 use 100 to 499; round 39000 has
        // 100 + 200 = 300.
        const int tokens = round < 39000 ? 1 + round % 40 : 100 + round % 400;
        QString s;
        for (int i = 0; i < tokens; ++i) {
            s += marks[pick(random)];
        }
        const std::optional<QString> cleaned = cleanBothForms(cleaner, s);
        ASSERT_TRUE(cleaned.has_value());
        ASSERT_EQ(*cleaned, cleanPassByPass(s)) << "round " << round << ": " << printable(s).toStdString();
    }
}

// Random descriptions of whole elements, as feeds write them: anchors, spans and tags nested in
// and crossing one another, closed or not, among entities, blanks and bare marks.
TEST_F(FeedTextCleanerTest, MatchesPassByPassOnRandomElements) {
    // The bare "<" has to stay last, as the draw below treats the last index apart. The katakana
    // word takes one unit per character in UTF-16 but three bytes in UTF-8, so positions differ
    // between the two forms.
    const QStringList marks = {
        QStringLiteral("<a href=\"x\">"),
        QStringLiteral("</a>"),
        QStringLiteral("<span class=c>"),
        QStringLiteral("</span>"),
        QStringLiteral("<b>"),
        QStringLiteral("</b>"),
        QStringLiteral("<br/>\n"),
        QStringLiteral("<abbr>"),
        QStringLiteral("/a>"),
        QStringLiteral("/span>"),
        QStringLiteral(">"),
        QStringLiteral("&nbsp;"),
        QStringLiteral("&lt;"),
        QStringLiteral("\n"),
        QStringLiteral(" "),
        kIdeographicSpace,
        QStringLiteral("\t"),
        QStringLiteral("word"),
        QStringLiteral("a"),
        QStringLiteral("span"),
        QStringLiteral("\u30cb\u30e5\u30fc\u30b9"),
        QStringLiteral("<"),
    };
    const FeedTextCleaner cleaner;
    std::mt19937 random(20270102);
    // The bare '<' is rare, so most texts are of whole elements.
    std::uniform_int_distribution<qsizetype> pick(0, marks.size() - 2);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 20000; ++round) {
        QString s;
        for (int i = 0, tokens = 1 + round % 60; i < tokens; ++i) {
            s += marks[percent(random) == 0 ? marks.size() - 1 : pick(random)];
        }
        const std::optional<QString> cleaned = cleanBothForms(cleaner, s);
        ASSERT_TRUE(cleaned.has_value());
        ASSERT_EQ(*cleaned, cleanPassByPass(s)) << "round " << round << ": " << printable(s).toStdString();
    }
}

// The bytes of a document are cleaned as bytes: a removal may join the pieces of a character
// that markup split, and the clean-up of one text never leaks into the next (a very long one
// included).
TEST_F(FeedTextCleanerTest, CleansBytesAsBytes) {
    const FeedTextCleaner cleaner;
    const QByteArray longText = QByteArray("<p>") + QByteArray(3 << 20, 'x') + "</p>&nbsp;";
    // One cleaner runs the rows in order, and "short after long" relies on that: it must follow
    // the text of 3145728 letters to show that nothing is left over. The bytes go in directly
    // rather than through cleanBothForms, since a character split by a tag has no UTF-16 form
    // until the tag is gone. E3 80 80 is U+3000, so once joined at the head it is trimmed away.
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"a tag between the bytes of an ideographic space", "\xE3<b>\x80\x80x", QStringLiteral("x")},
        {"a tag between the bytes of a kana", "a\xE3<i>\x81\x82", QStringLiteral("a") + QChar(0x3042)},
        {"a byte that is no character", "<b>\xFF</b>y", QString::fromUtf8("\xFFy")},
        {"longer than the buffers kept", longText, QString(3 << 20, u'x')},
        {"short after long", "<b>z</b>", QStringLiteral("z")},
        {"entities at both ends", "&nbsp;\t&nbsp;w&nbsp;&nbsp;", QStringLiteral("w")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleaner.pulloutTextString(QByteArrayView(c.bytes)), c.expected) << c.name;
    }
}

// Long descriptions whose removals keep joining new marks are cleaned inside the watch, checked
// without timing them: on a clock that stands still the watch is read once per 64 passes, and
// the readings grow linearly with the text. (The cost of a pass is bench_cleanup's to show.)
TEST_F(FeedTextCleanerTest, LongDescriptionsFinishInsideTheWatch) {
    int readings = 0;
    // The source is set for the whole program and refers to a local counter, so it has to be reset
    // before the counter goes. clockBack is declared after readings and therefore destroyed before
    // it, on every way out.
    Clock::setSteadySource([&readings] {
        ++readings;
        return Clock::SteadyTime{};
    });
    struct ClockBack {
        ~ClockBack() { Clock::setSteadySource({}); }
    } clockBack;
    FakeLogbookWriter log;
    // Built as the feed reader builds it: on the project's clock.
    const FeedTextCleaner cleaner(&log);

    // Each row builds a text of size n and the answer expected. With n = 2 the anchors are
    // "<<a/a>a/a>end": removing the inner one joins its neighbours into "<a/a>end", so each
    // removal waits for the one before. The spans end in one joined anchor; the tags need two
    // removals and an entity for each repeat.
    const struct {
        const char* what;
        std::function<QString(qsizetype)> text;
        std::function<QString(qsizetype)> cleaned;
    } cases[] = {
        {"anchors",
         [](qsizetype n) {
             return QString(n, u'<') + QStringLiteral("a/a>").repeated(n) + QStringLiteral("end");
         },
         [](qsizetype) { return QStringLiteral("end"); }},
        {"spans",
         [](qsizetype n) {
             return QString(n + 1, u'<') + QStringLiteral("span>x</span>").repeated(n) +
                    QStringLiteral("a/a>end");
         },
         [](qsizetype) { return QStringLiteral("end"); }},
        {"tags", [](qsizetype n) { return QStringLiteral("<b>w</b>&nbsp;\n").repeated(n); },
         [](qsizetype n) { return QStringLiteral("w  ").repeated(n).trimmed(); }},
    };
    constexpr qsizetype depth = 50000;
    for (const auto& c : cases) {
        int counted[2] = {};
        for (const int factor : {1, 2}) {
            readings = 0;
            EXPECT_EQ(cleaner.pulloutTextString(c.text(factor * depth)), c.cleaned(factor * depth)) << c.what;
            counted[factor - 1] = readings;
        }
        // 50000 removals need at least 50000 passes, so 50000 / 64 = 781 readings show that the
        // watch is read often enough. The second bound catches quadratic growth, where twice the
        // text would take about four times the readings; the 4 leaves room for readings that do
        // not depend on length.
        EXPECT_GE(counted[0], depth / 64) << c.what;
        EXPECT_LE(counted[1], 2 * counted[0] + 4) << c.what;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

// A clock that stands still until its n-th reading and then jumps two seconds at every reading.
FeedTextCleaner::WatchClock clockJumpingFrom(int n, int& readings) {
    // The counter is held by reference, so it has to outlive the cleaner that keeps this clock.
    return [n, &readings] {
        static const auto origin = std::chrono::steady_clock::now();
        ++readings;
        // With n = 3 the readings are 0, 0, 2 and 4 seconds after origin; with n = 1 the first is
        // already 2. From the n-th on, neighbouring readings are two seconds apart, which the
        // tests below take as past the watch's limit.
        return origin + std::chrono::seconds(readings < n ? 0 : 2 * (readings - n + 1));
    };
}

TEST_F(FeedTextCleanerTest, WatchBreakAnswersNoneAndWritesItsPlace) {
    FakeLogbookWriter log;
    int readings = 0;
    const FeedTextCleaner cleaner(&log, clockJumpingFrom(1, readings));

    EXPECT_EQ(cleaner.pulloutTextString(QStringLiteral("<b>x</b>")), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{kPulloutBreakLine});

    EXPECT_EQ(cleaner.removeHeadSpace(QStringLiteral("  x")), std::nullopt);
    EXPECT_EQ(cleaner.removeTailSpace(QStringLiteral("x  ")), std::nullopt);
    EXPECT_EQ(log.lines(), (QStringList{kPulloutBreakLine, kHeadBreakLine, kPulloutBreakLine}));
}

TEST_F(FeedTextCleanerTest, TrimmingWatchSkipsTheFirstPass) {
    FakeLogbookWriter log;
    int readings = 0;
    const FeedTextCleaner cleaner(&log, clockJumpingFrom(1, readings));

    // One pass takes a space and an ideographic space together; a second pass would be watched.
    EXPECT_EQ(cleaner.removeHeadSpace(QStringLiteral(" ") + kIdeographicSpace), QString());
    EXPECT_EQ(cleaner.removeHeadSpace(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(cleaner.removeTailSpace(QStringLiteral("x ")), QStringLiteral("x"));
    EXPECT_TRUE(log.lines().isEmpty());
}

// Wherever the watch runs out (in the markup loop, the head trim or the tail trim), the whole
// clean-up answers none and exactly the line of the loop that broke off is written.
TEST_F(FeedTextCleanerTest, BreakInAnyLoopAnswersNone) {
    // Blanks of both kinds stand before the words and three more behind them, so both trims need
    // more than one pass and can be broken off.
    const QString text = QStringLiteral(" ") + kIdeographicSpace + QStringLiteral("  <b>x</b> y\t \n");
    std::set<QString> placesSeen;
    bool finished = false;
    // Each round moves the jump one reading later, with a fresh counter and log, until the
    // clean-up ends before the clock jumps. The bound of 64 keeps the loop finite; finished tells
    // whether it was enough.
    for (int n = 1; n <= 64 && !finished; ++n) {
        FakeLogbookWriter log;
        int readings = 0;
        const FeedTextCleaner cleaner(&log, clockJumpingFrom(n, readings));
        const std::optional<QString> cleaned = cleaner.pulloutTextString(text);
        if (cleaned) {
            EXPECT_EQ(*cleaned, QStringLiteral("x y"));
            EXPECT_TRUE(log.lines().isEmpty());
            finished = true;
        } else {
            ASSERT_EQ(log.lines().size(), 1);
            placesSeen.insert(log.lines().front());
        }
    }
    EXPECT_TRUE(finished);
    // Two places for three loops, since the tail trim writes the same line as the markup loop.
    EXPECT_EQ(placesSeen, (std::set<QString>{kPulloutBreakLine, kHeadBreakLine}));
}

TEST_F(FeedTextCleanerTest, WatchBreakWithoutLogbookStillAnswersNone) {
    int readings = 0;
    // A null logbook is a valid argument: the answer is still none, with nowhere to write the
    // line.
    const FeedTextCleaner cleaner(nullptr, clockJumpingFrom(1, readings));
    EXPECT_EQ(cleaner.pulloutTextString(QStringLiteral("<b>x</b>")), std::nullopt);
    EXPECT_EQ(cleaner.removeHeadSpace(QStringLiteral("  x")), std::nullopt);
    EXPECT_EQ(cleaner.removeTailSpace(QStringLiteral("x  ")), std::nullopt);
}

}  // namespace
