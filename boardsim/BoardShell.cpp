/*
 * Runs one command line against the panel and the board variables and builds the complete answer
 * as text. execute() splits the line into words and picks a branch by the first one; the branches
 * add result lines to a shared list, and the end mark closes it whether or not there was an error.
 * One table holds the known commands, for help and for telling unknown names apart, and another
 * ties variable names to their fields. The shell takes no lock, so its caller must keep other
 * users of the panel out meanwhile.
 */
#include "BoardShell.h"

#include <algorithm>
#include <array>
#include <optional>

#include "BoardPanel.h"

namespace {

// The name must match the first word exactly, case included; the usage text is what help prints.
struct Command {
    const char* name;
    const char* usage;
};

// Every command the host may send. The first group acts on the board; the rest are known and
// answered with the end mark alone.
constexpr std::array commands{
    Command{"sc_clear", "sc_clear [n]  empty the scroll buffer, dark dots"},
    Command{"sc_scroll", "sc_scroll  start scrolling the buffer"},
    Command{"sc_data", "sc_data [word ...]  free room in bytes, or load column words"},
    Command{"sc_end", "sc_end [1|0]  no more data (1), or end now (0)"},
    Command{"sc_mode", "sc_mode  2 scrolling, 1 just ended, 0 idle"},
    Command{"sc_stop", "sc_stop  stop scrolling"},
    Command{"sc_show", "sc_show  show the buffer still"},
    Command{"sc_loop", "sc_loop"},
    Command{"lm_clear", "lm_clear  dark dots"},
    Command{"lm_bright", "lm_bright [0-10]  brightness"},
    Command{"lm_bright0", "lm_bright0 n"},
    Command{"lm_on", "lm_on"},
    Command{"lm_off", "lm_off"},
    Command{"lm_pset", "lm_pset x y"},
    Command{"lm_preset", "lm_preset x y"},
    Command{"lm_pexor", "lm_pexor x y"},
    Command{"lm_pget", "lm_pget x y"},
    Command{"lm_puts", "lm_puts text"},
    Command{"lm_puts2", "lm_puts2 text"},
    Command{"set", "set [name [n]]  board variables"},
    Command{"ver", "ver  firmware version"},
    Command{"help", "help  this list"},
    Command{"echo", "echo [n]"},
    Command{"sync", "sync"},
    Command{"txir", "txir text"},
    Command{"rcir", "rcir [n]"},
    Command{"rcir_data", "rcir_data [detail]"},
    Command{"rcir_free", "rcir_free [all]"},
    Command{"rcir_stat", "rcir_stat"},
    Command{"rom_check", "rom_check"},
    Command{"rom_cread", "rom_cread"},
    Command{"rom_cwrite", "rom_cwrite text"},
    Command{"rom_dclose", "rom_dclose"},
    Command{"rom_dread", "rom_dread start end"},
    Command{"rom_dwrite", "rom_dwrite word ..."},
    Command{"rom_format", "rom_format [n]"},
    Command{"rom_scroll", "rom_scroll n"},
    Command{"rom_set", "rom_set bright|led_reverse|speed n"},
    Command{"rom_state", "rom_state"},
    Command{"rr", "rr start end"},
    Command{"rw", "rw address byte ..."},
};

using Variables = BoardSimulator::Variables;
// The nine board variables in the order "set" lists them.
constexpr std::array<std::pair<const char*, int Variables::*>, 9> variableFields{{
    {"cmodule", &Variables::cmodule},
    {"led_reverse", &Variables::led_reverse},
    {"rom_verbose", &Variables::rom_verbose},
    {"scmode_div", &Variables::scmode_div},
    {"scmode_wait1", &Variables::scmode_wait1},
    {"scmode_wait2", &Variables::scmode_wait2},
    {"scmode_verbose", &Variables::scmode_verbose},
    {"sw_enable", &Variables::sw_enable},
    {"dump_ir", &Variables::dump_ir},
}};

// The whole text must be a number that fits an int: "12" gives 12, while "12x" or an empty text
// gives none.
std::optional<int> decimal(const QByteArray& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QByteArray resultLine(char kind, const QByteArray& text) {
    return QByteArray(1, kind) + ' ' + text + "\r\n";
}

}  // namespace

// The panel is kept by reference and must outlive the shell. Its width is set here, so that it
// agrees with cmodule from the start.
BoardShell::BoardShell(BoardPanel& panel, const BoardSimulator::Variables& initial)
    : m_panel(panel), m_variables(initial) {
    // The starting values do not pass the range check in set(), so the module count is limited
    // here: 40 becomes 32, which is 1024 columns.
    m_variables.cmodule = std::clamp(m_variables.cmodule, 1, 32);
    m_panel.setModules(m_variables.cmodule);
}

QByteArray BoardShell::execute(const QByteArray& line) {
    // Runs of blanks shrink to one and the ends are trimmed, so "  set  cmodule 3 " gives three
    // words. An empty line still gives one empty word, which keeps first() valid.
    const Words words = line.simplified().split(' ');
    const QByteArray& name = words.first();
    QByteArrayList results;
    // None stands for a missing word and for one that is not a number; a branch that must tell
    // them apart looks at the word count first.
    const auto argument = [&]() -> std::optional<int> {
        return words.size() > 1 ? decimal(words.at(1)) : std::nullopt;
    };

    if (name.isEmpty()) {
        // An empty line: the end mark alone, as at the prompt.
    } else if (name == "sc_clear") {
        m_panel.clear();
    } else if (name == "sc_scroll") {
        // The wait is copied into the scroll here, so a later change of scmode_wait1 counts from
        // the next sc_scroll on.
        m_panel.startScroll(m_variables.scmode_wait1);
    } else if (name == "sc_data") {
        scData(words, results);
    } else if (name == "sc_end") {
        // Only a plain 0 drops the buffer. A missing number, another number or a word that is none
        // lets the scroll run out.
        if (argument().value_or(1) == 0)
            m_panel.abortScroll();
        else
            m_panel.endData();
    } else if (name == "sc_mode") {
        // Asking uses the answer up: after a scroll has ended, the first sc_mode says 1 and the
        // next one 0.
        results << resultLine('V', QByteArray::number(m_panel.takeMode()));
    } else if (name == "sc_stop") {
        m_panel.stopScroll();
    } else if (name == "sc_show") {
        m_panel.showStill();
    } else if (name == "lm_clear") {
        m_panel.darken();
    } else if (name == "lm_bright") {
        if (words.size() == 1) {
            results << resultLine('V', "lm_bright " + QByteArray::number(m_brightness));
        } else if (const auto value = argument(); value && *value >= 0 && *value <= 10) {
            // Brightness is only stored; the dots and their revision do not change.
            m_brightness = *value;
        } else {
            results << resultLine('E', "lm_bright: 0 to 10");
        }
    } else if (name == "ver") {
        results << resultLine('V', "orvanta-board-sim " ORVANTA_VERSION);
    } else if (name == "set") {
        set(words, results);
    } else if (name == "help") {
        help(results);
    } else if (std::none_of(commands.begin(), commands.end(),
                            [&](const Command& command) { return name == command.name; })) {
        results << resultLine('E', "unknown command: " + name);
    }
    return results.join() + "Ok.\r\n";
}

// The bytes are gathered first and appended in one go, so a bad word late in the line loads
// nothing of the words before it.
void BoardShell::scData(const Words& words, QByteArrayList& results) {
    if (words.size() == 1) {
        results << resultLine('V', QByteArray::number(m_panel.room()));
        return;
    }
    QByteArray bytes;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words.at(i);
        bool ok = false;
        // The conversion alone would also take "+12" or "00012", hence the sign and length tests
        // after it.
        const uint value = word.toUInt(&ok, 16);
        // Four digits are one column word, two a lone byte: the host's word strings.
        if (!ok || word.size() > 4 || word.startsWith('+')) {
            results << resultLine('E', "sc_data: not a column word: " + word.left(16));
            return;
        }
        // The number of digits decides, not the value: "0012" gives the bytes 0x00 and 0x12, "12"
        // only 0x12. Without this, a column with dark upper rows would lose a byte and shift all
        // that follow.
        if (word.size() > 2)
            bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 0xff);
    }
    // Data that does not fit is answered with "V -1", not with an error line; "V 0" means that it
    // fitted exactly.
    results << resultLine('V', QByteArray::number(m_panel.append(bytes)));
}

// The pointer leads into m_variables, so writing through it changes the board's variable at once;
// null for an unknown name.
int* BoardShell::variable(const QByteArray& name) {
    for (const auto& [known, field] : variableFields) {
        if (name == known)
            return &(m_variables.*field);
    }
    return nullptr;
}

// One word lists all variables, two show one, three set it; further words are ignored. A
// successful set adds no result line.
void BoardShell::set(const Words& words, QByteArrayList& results) {
    if (words.size() == 1) {
        for (const auto& [name, field] : variableFields)
            results << resultLine('V', QByteArray(name) + ' ' + QByteArray::number(m_variables.*field));
        return;
    }
    const QByteArray& name = words.at(1);
    int* value = variable(name);
    if (!value) {
        results << resultLine('E', "set: no variable " + name);
        return;
    }
    if (words.size() == 2) {
        results << resultLine('V', name + ' ' + QByteArray::number(*value));
        return;
    }
    const std::optional<int> wanted = decimal(words.at(2));
    // The ranges a board can take: its modules, a step of at least one tick, no negative pause.
    const auto [low, high] = name == "cmodule"                ? std::pair{1, 32}
                             : name == "scmode_div"           ? std::pair{1, 255}
                             : name.startsWith("scmode_wait") ? std::pair{0, 10000}
                                                              : std::pair{-32768, 32767};
    // A refused value leaves the variable as it was and answers with the range: "set scmode_div 0"
    // gives "E set scmode_div: 1 to 255".
    if (!wanted || *wanted < low || *wanted > high) {
        results << resultLine(
            'E', "set " + name + ": " + QByteArray::number(low) + " to " + QByteArray::number(high));
        return;
    }
    *value = *wanted;
    // Even an unchanged module count darkens the panel and raises its revision.
    if (name == "cmodule")
        m_panel.setModules(*wanted);
}

void BoardShell::help(QByteArrayList& results) const {
    for (const Command& command : commands)
        results << resultLine('V', command.usage);
}
