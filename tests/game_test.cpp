#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "case_name.h"
#include "fake_console.h"
#include "game/game_flow.h"
#include "game/rhyme.h"
#include "game/rounds.h"
#include "key_text_printer.h"
#include "title_screen.h"

namespace {

// A whole game's keyboard operations, counted from 1: the title screen's
// wait_key is operation 1, and poll p of round r is operation
// 1 + POLLS_PER_ROUND (r - 1) + p.
constexpr long POLLS = static_cast<long>(POLLS_PER_ROUND);
constexpr long GAME_KEY_OPERATIONS = 1 + static_cast<long>(ROUND_COUNT) * POLLS;

long poll_operation(int round, int poll) { return 1 + POLLS * (round - 1) + poll; }

struct RoundPoll {
  int round;
  int poll;
};

// The round and the poll of a keyboard operation; nothing for the title's.
std::optional<RoundPoll> round_poll_of(long operation) {
  if (operation < 2) return std::nullopt;
  return RoundPoll{static_cast<int>((operation - 2) / POLLS) + 1,
                   static_cast<int>((operation - 2) % POLLS) + 1};
}

// The digit a round asks for, read off its prompt " Press d now!" on row 2r.
int prompted_digit(const FakeConsole& fake, int round) {
  const std::string row = fake.row(2 * round);
  EXPECT_EQ(row.substr(0, 7), " Press ") << row;
  EXPECT_EQ(row.substr(8), " now!") << row;
  return row[7] - '0';
}

// The rhyme's lines as each kind of answer speaks them, written out.
const std::string LOW_LINE_1 = "I'm not a pleasant phucker; I'm a pleasant phucker's son. ";
const std::string LOW_LINE_2 = "I'm only phucking pleasant till the pleasant phucker comes. ";
const std::string RIGHT_LINE_1 = "I'm not a pheasant plucker; I'm a pheasant plucker's son. ";
const std::string RIGHT_LINE_2 = "I'm only plucking pheasants till the pheasant plucker comes. ";
const std::string HIGH_LINE_1 = "I'm not a phucking pheasant; I'm a phucking pheasant's son. ";
const std::string HIGH_LINE_2 = "I'm only pheasant phuckers till the phucking pheasants come. ";
const std::string CORRECT_RHYME_1 = " I'm not a pheasant plucker; I'm a pheasant plucker's son.";
const std::string CORRECT_RHYME_2 = " I'm only plucking pheasants till the pheasant plucker comes.";

std::string without_trailing_space(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(TitleScreen, StandsOnItsRowsWhileWaitingForAKey) {
  FakeConsole fake;
  std::array<std::string, 26> rows;
  int cursor_row = 0, cursor_column = 0;
  fake.keys.type_at(1, key('q'));
  fake.keys.on_operation = [&](long) {
    for (int row = 1; row <= 25; ++row) rows[row] = fake.row(row);
    cursor_row = fake.screen().cursor_row();
    cursor_column = fake.screen().cursor_column();
  };
  GameState state;
  fake.run([&] { show_title_screen(state); });

  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rows[row], title_row(row)) << "row " << row;
  EXPECT_EQ(cursor_row, 24);
  EXPECT_EQ(cursor_column, 1);
  // The title is cleared away for the rounds; the key is only kept.
  EXPECT_EQ(state.polled_key, KeyText("q"));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(fake.row(row), "");
}

TEST(ResultsScreen, PerfectGameShowsTheMessageAndNoCorrectRhyme) {
  FakeConsole fake;
  GameState state;
  state.spoken_line_1 = RIGHT_LINE_1;
  state.spoken_line_2 = RIGHT_LINE_2;
  state.score = 80;
  show_results_screen(state);
  EXPECT_EQ(fake.screen().row_text(1).substr(0, 60), CORRECT_RHYME_1 + "  ");
  EXPECT_EQ(fake.row(2), CORRECT_RHYME_2);
  EXPECT_EQ(fake.row(3), " You scored  80");
  EXPECT_EQ(fake.screen().row_text(3).substr(0, 16), " You scored  80 ");
  EXPECT_EQ(fake.row(4), " You made the correct rhym!");
  EXPECT_EQ(fake.row(5), "");
  EXPECT_EQ(fake.row(6), "");
  EXPECT_EQ(fake.screen().cursor_row(), 5);
  EXPECT_EQ(fake.screen().cursor_column(), 1);
}

TEST(ResultsScreen, AnyLowerScoreShowsTheCorrectRhyme) {
  for (const float score : {0.0f, 10.0f, 70.0f}) {
    FakeConsole fake;
    GameState state;
    state.score = score;
    show_results_screen(state);
    EXPECT_EQ(fake.row(4), " The correct rhym was:-");
    EXPECT_EQ(fake.row(5), CORRECT_RHYME_1);
    EXPECT_EQ(fake.row(6), CORRECT_RHYME_2);
    EXPECT_EQ(fake.screen().cursor_row(), 7);
    EXPECT_EQ(fake.screen().cursor_column(), 1);
  }
}

TEST(Rhyme, RightFragmentsMakeTheCorrectLines) {
  std::string line_1 = " ", line_2 = " ";
  for (const RhymeSlot& slot : RHYME_TABLE) (slot.spoken_line == 1 ? line_1 : line_2) += slot.right_fragment;
  EXPECT_EQ(line_1, CORRECT_RHYME_1 + " ");
  EXPECT_EQ(line_2, CORRECT_RHYME_2 + " ");
}

// The verdict names the order of the pressed key against the digit; the
// order itself is compare_text's, whose table covers every kind of key.
TEST(Verdict, NamesTheOrderOfThePressedKeyAgainstTheDigit) {
  EXPECT_EQ(verdict_of(KeyText("3"), "5"), Verdict::below);
  EXPECT_EQ(verdict_of(KeyText("5"), "5"), Verdict::match);
  EXPECT_EQ(verdict_of(KeyText("7"), "5"), Verdict::above);
  EXPECT_EQ(verdict_of(KeyText(), "0"), Verdict::below);  // no key at all
}

// A whole game against the in-memory console.
class WholeGame : public testing::Test {
 protected:
  WholeGame() { fake.clock.time = {12, 0, 0, 0}; }

  // Types a key at the last poll of the round, chosen from the digit asked.
  void answer_each_round(const std::function<std::optional<Keystroke>(int round, int digit)>& choose) {
    fake.keys.on_operation = [this, choose](long operation) {
      const auto at = round_poll_of(operation);
      if (!at || at->poll != POLLS) return;
      if (const auto keystroke = choose(at->round, prompted_digit(fake, at->round)))
        fake.keys.type_now(*keystroke);
    };
  }

  // Plays a game; the keys given are typed on the title screen, the first
  // of them leaving it.
  int play(std::initializer_list<Keystroke> title_keys = {key(' ')}) {
    for (const Keystroke keystroke : title_keys) fake.keys.type_at(1, keystroke);
    return fake.run([this] { run_game(state); });
  }

  FakeConsole fake;
  GameState state;
};

TEST_F(WholeGame, NoKeyAtAllSpeaksEveryLowFragmentAndScoresZero) {
  std::array<std::string, 18> rows_at_last_poll;
  fake.keys.on_operation = [&](long operation) {
    if (operation == GAME_KEY_OPERATIONS)
      for (int row = 1; row <= 17; ++row) rows_at_last_poll[row] = fake.row(row);
  };
  EXPECT_EQ(play(), EXIT_NORMAL);
  EXPECT_EQ(state.spoken_line_1, LOW_LINE_1);
  EXPECT_EQ(state.spoken_line_2, LOW_LINE_2);
  EXPECT_EQ(state.score, 0);
  EXPECT_EQ(state.round_number, 9);
  EXPECT_EQ(rows_at_last_poll[1], " Time left 0");
  for (int round = 1; round <= 7; ++round) EXPECT_EQ(rows_at_last_poll[2 * round + 1], " Wrong!") << round;
  EXPECT_EQ(rows_at_last_poll[17], "");  // round 8 is judged after its last poll
  EXPECT_EQ(fake.row(1), " " + without_trailing_space(LOW_LINE_1));
  EXPECT_EQ(fake.row(2), " " + without_trailing_space(LOW_LINE_2));
  EXPECT_EQ(fake.row(3), " You scored  0");
  EXPECT_EQ(fake.row(4), " The correct rhym was:-");
}

TEST_F(WholeGame, RightDigitEveryRoundIsAPerfectGame) {
  answer_each_round([](int, int digit) { return key(static_cast<char>('0' + digit)); });
  std::array<std::string, 18> rows;
  auto answer = fake.keys.on_operation;
  fake.keys.on_operation = [&](long operation) {
    answer(operation);
    if (operation == GAME_KEY_OPERATIONS)
      for (int row = 1; row <= 17; ++row) rows[row] = fake.row(row);
  };
  play();
  EXPECT_EQ(state.score, PERFECT_SCORE);
  for (int round = 1; round <= 7; ++round) EXPECT_EQ(rows[2 * round + 1], " Correct!") << round;
  EXPECT_EQ(state.spoken_line_1, RIGHT_LINE_1);
  EXPECT_EQ(state.spoken_line_2, RIGHT_LINE_2);
  EXPECT_EQ(fake.row(1), CORRECT_RHYME_1);
  EXPECT_EQ(fake.screen().row_text(1).substr(0, 60), CORRECT_RHYME_1 + "  ");
  EXPECT_EQ(fake.row(2), CORRECT_RHYME_2);
  EXPECT_EQ(fake.row(3), " You scored  80");
  EXPECT_EQ(fake.row(4), " You made the correct rhym!");
  EXPECT_EQ(fake.row(5), "");
  EXPECT_EQ(fake.screen().cursor_row(), 5);
}

TEST_F(WholeGame, LowerAndHigherDigitsPickTheWrongFragments) {
  // Rounds 1-4 one below the digit (or no key for 0), rounds 5-8 one above (or a letter for 9).
  answer_each_round([](int round, int digit) -> std::optional<Keystroke> {
    if (round <= 4) return digit > 0 ? std::optional(key(static_cast<char>('0' + digit - 1))) : std::nullopt;
    return key(digit < 9 ? static_cast<char>('0' + digit + 1) : 'a');
  });
  play();
  EXPECT_EQ(state.spoken_line_1, LOW_LINE_1);
  EXPECT_EQ(state.spoken_line_2, HIGH_LINE_2);
  EXPECT_EQ(state.score, 0);
}

TEST_F(WholeGame, LettersSpeakEveryHighFragment) {
  answer_each_round([](int, int) { return key('z'); });
  play();
  EXPECT_EQ(state.spoken_line_1, HIGH_LINE_1);
  EXPECT_EQ(state.spoken_line_2, HIGH_LINE_2);
  EXPECT_EQ(fake.row(1), " " + without_trailing_space(HIGH_LINE_1));
  EXPECT_EQ(fake.row(2), " " + without_trailing_space(HIGH_LINE_2));
}

TEST_F(WholeGame, OnlyTheLastKeyOfAWindowCounts) {
  // Round 1: the digit, then a letter. Round 2: a letter, then the digit.
  // Round 3: the digit twice. Round 4: the digit at the very first poll.
  std::map<int, int> digits;
  fake.keys.on_operation = [&](long operation) {
    const auto at = round_poll_of(operation);
    if (!at) return;
    const auto [round, poll] = *at;
    if (poll == 1) digits[round] = prompted_digit(fake, round);
    const char digit = static_cast<char>('0' + digits[round]);
    if (round == 1 && poll == 10) fake.keys.type_now(key(digit));
    if (round == 1 && poll == 20) fake.keys.type_now(key('z'));
    if (round == 2 && poll == 5000) fake.keys.type_now(key('z'));
    if (round == 2 && poll == 9999) fake.keys.type_now(key(digit));
    if (round == 3 && (poll == 1 || poll == POLLS)) fake.keys.type_now(key(digit));
    if (round == 4 && poll == 1) fake.keys.type_now(key(digit));
  };
  play();
  EXPECT_EQ(state.spoken_line_1, "I'm not a phucking plucker; I'm a pheasant plucker's son. ");
  EXPECT_EQ(state.score, 30);
}

TEST_F(WholeGame, KeysTypedAfterTheTitleKeyCountInRoundOne) {
  play({key(' '), key('m')});  // typed together with the key that leaves the title
  EXPECT_EQ(state.spoken_line_1.substr(0, 19), "I'm not a phucking ");
  EXPECT_EQ(state.spoken_line_1.substr(19), LOW_LINE_1.substr(19));
}

TEST_F(WholeGame, ExtendedKeyOnTheTitleLeavesNothingForRoundOne) {
  play({grey_key(72), key(' ')});  // the space is taken by round 1
  EXPECT_EQ(state.spoken_line_1.substr(0, 19), "I'm not a pleasant ");
}

TEST_F(WholeGame, BreakKeysAndExtendedKeysAreWrongAndTheGameGoesOn) {
  const std::array<Keystroke, 4> keys = {CTRL_C, CTRL_BREAK, grey_key(72), extended_key(134)};
  answer_each_round([&](int round, int) -> std::optional<Keystroke> { return keys[(round - 1) % 4]; });
  EXPECT_EQ(play(), EXIT_NORMAL);
  EXPECT_EQ(state.spoken_line_1, LOW_LINE_1);
  EXPECT_EQ(state.spoken_line_2, LOW_LINE_2);
  EXPECT_EQ(fake.row(3), " You scored  0");
}

TEST_F(WholeGame, PromptsAndCountdownStandOnTheirRows) {
  std::map<long, std::string> countdown;
  std::map<long, std::string> countdown_cells;
  const std::array<int, 6> polls = {1, 9001, 9901, 9991, 9992, 10000};
  fake.keys.on_operation = [&](long operation) {
    for (const int poll : polls)
      if (operation == poll_operation(3, poll)) {
        countdown[poll] = fake.row(1);
        countdown_cells[poll] = fake.screen().row_text(1).substr(0, 17);
      }
    if (operation == poll_operation(3, 1)) {
      EXPECT_EQ(fake.row(2).substr(0, 7), " Press ");
      EXPECT_EQ(fake.row(4).substr(0, 7), " Press ");
      EXPECT_EQ(fake.row(6).substr(0, 7), " Press ");
      EXPECT_EQ(fake.row(7), "");
      EXPECT_EQ(fake.row(8), "");
    }
    if (operation == poll_operation(8, 1)) {
      EXPECT_EQ(fake.row(16).substr(0, 7), " Press ");
      for (int row = 18; row <= 25; ++row) EXPECT_EQ(fake.row(row), "") << row;
    }
  };
  play();
  EXPECT_EQ(countdown[1], " Time left 9999");
  EXPECT_EQ(countdown_cells[9001], " Time left 999   ");
  EXPECT_EQ(countdown_cells[9901], " Time left 99    ");
  EXPECT_EQ(countdown_cells[9991], " Time left 9     ");
  EXPECT_EQ(countdown[9992], " Time left 8");
  EXPECT_EQ(countdown[10000], " Time left 0");
}

// No key ends a window early, the right one included, and no keyboard
// operation follows the last poll.
TEST_F(WholeGame, TheWindowAlwaysRunsAllItsPolls) {
  answer_each_round([](int, int digit) { return key(static_cast<char>('0' + digit)); });
  fake.keys.type_at(2, key('5'));
  play();
  EXPECT_EQ(fake.keys.operations(), GAME_KEY_OPERATIONS);
}

// The digits of a game whose clock stands still, worked out by hand from the
// seed's bit pattern and the generator step: each round reseeds the upper
// bits, and the low bits left by the draw before still change the digit.
struct StillClockCase {
  const char* name;
  TimeOfDay time;
  std::array<int, 8> digits;
  friend void PrintTo(const StillClockCase& c, std::ostream* out) { *out << c.name; }
};

class StillClockGame : public testing::TestWithParam<StillClockCase> {};

TEST_P(StillClockGame, EachRoundReseedsFromTheClock) {
  FakeConsole fake;
  fake.clock.time = GetParam().time;
  std::array<int, 8> digits{};
  fake.keys.type_at(1, key(' '));
  fake.keys.on_operation = [&](long operation) {
    const auto at = round_poll_of(operation);
    if (at && at->poll == 1) digits[at->round - 1] = prompted_digit(fake, at->round);
  };
  GameState state;
  fake.run([&] { run_game(state); });
  EXPECT_EQ(digits, GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, StillClockGame,
    testing::Values(StillClockCase{"noon", {12, 0, 0, 0}, {5, 4, 2, 6, 4, 2, 5, 7}},
                    // The hundredths are part of the seed: the same second without them differs.
                    StillClockCase{"with_hundredths", {12, 34, 56, 78}, {3, 3, 0, 4, 2, 1, 3, 5}},
                    StillClockCase{"whole_second", {12, 34, 56, 0}, {7, 6, 4, 8, 6, 4, 7, 9}}),
    case_name);

TEST(RedirectedGame, OneByteEndsAtTheFirstPollOfRoundOne) {
  FakeConsole fake(ConsoleFacts{false, true, false});
  fake.input.bytes = "k";
  GameState state;
  EXPECT_EQ(fake.run([&] { run_game(state); }), EXIT_NORMAL);
  EXPECT_EQ(fake.row(1), " Time left 9999");
  EXPECT_EQ(fake.row(2).substr(0, 7), " Press ");
  EXPECT_EQ(fake.row(3), "");
  EXPECT_EQ(state.round_number, 1);
}

TEST(RedirectedGame, EveryPollTakesOneByteAndTheLastOneIsJudged) {
  FakeConsole fake(ConsoleFacts{false, false, false});
  // Round 1 ends on "z"; round 8 runs out at its last poll.
  fake.input.bytes = " " + std::string(9999, '0') + "z" + std::string(69999, 'z');
  GameState state;
  EXPECT_EQ(fake.run([&] { run_game(state); }), EXIT_NORMAL);
  EXPECT_EQ(state.round_number, 8);
  EXPECT_EQ(state.spoken_line_1.substr(0, 19), "I'm not a phucking ");
  fake.output.flush();
  EXPECT_EQ(fake.output.bytes.find("You scored"), std::string::npos);
  const std::string ending = "Time left 1 \r\nTime left 0 \r\n";
  EXPECT_EQ(fake.output.bytes.substr(fake.output.bytes.size() - ending.size()), ending);
}

}  // namespace
