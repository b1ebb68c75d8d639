/*
 * Checks how keystrokes turn into key texts at two levels. The first tests call poll_key and
 * wait_key while a FakeConsole supplies typed keys or redirected bytes, so each test builds its
 * fake before asking for a key. The TerminalKeys tests instead write raw bytes into a pipe and
 * poll the decoder on its read end, passing a hand-moved clock where timing matters.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "console/posix/terminal_keys.h"
#include "fake_console.h"
#include "key_text_printer.h"

namespace {

// An extended key's text is two bytes, a zero and then the scan code. The cast is needed because
// braces reject narrowing from int, and it keeps the bit pattern of codes above 127 such as 134.
KeyText ext(int scan) { return KeyText{'\0', static_cast<char>(scan)}; }

TEST(KeyTextOf, EnhancedKeyboardFoldsTheGreyKeyMarks) {
  EXPECT_EQ(key_text_of({0xE0, 71}, true), ext(71));  // grey Home is Home
  EXPECT_EQ(key_text_of({0xF0, 71}, true), ext(71));
  EXPECT_EQ(key_text_of({0xE0, 0}, true), KeyText(1, '\xE0'));  // Alt and the keypad: a character
  EXPECT_EQ(key_text_of({0xE0, 71}, false), KeyText(1, '\xE0'));
  EXPECT_EQ(key_text_of({0, 134}, true), ext(134));
  // Two zero bytes: the length tells this text from the single zero byte that wait_key gives for
  // an extended key.
  EXPECT_EQ(key_text_of(CTRL_BREAK, true), KeyText(2, '\0'));
  EXPECT_EQ(key_text_of(CTRL_C, true), KeyText(1, '\x03'));
}

TEST(PollKey, GivesWaitingKeysInOrderOnceEach) {
  FakeConsole fake;
  fake.keys.type_now(key('a'));
  fake.keys.type_now(grey_key(72));
  fake.keys.type_now(CTRL_BREAK);
  EXPECT_EQ(poll_key(), KeyText("a"));
  EXPECT_EQ(poll_key(), ext(72));
  EXPECT_EQ(poll_key(), KeyText(2, '\0'));
  const KeyText none = poll_key();
  EXPECT_EQ(none, KeyText());
  EXPECT_EQ(compare_text(none, ""), TextOrder::equal);
}

TEST(WaitKey, ReducesExtendedKeysToTheZeroByteAndConsumesTheScanCode) {
  FakeConsole fake;
  fake.keys.type_now(grey_key(72));
  fake.keys.type_now(CTRL_BREAK);
  EXPECT_EQ(wait_key(), KeyText(1, '\0'));
  EXPECT_EQ(wait_key(), KeyText(1, '\0'));
  // The scan code went with the zero byte, so nothing is left over to pass for a second key.
  EXPECT_EQ(poll_key(), KeyText(""));
}

TEST(WaitKey, TakesAWaitingKeyOrWaitsForTheNext) {
  FakeConsole fake;
  fake.keys.type_at(50, key('z'));
  EXPECT_EQ(wait_key(), KeyText("z"));
  fake.keys.type_now(key('y'));
  fake.keys.type_now(key('x'));
  EXPECT_EQ(wait_key(), KeyText("y"));
  EXPECT_EQ(poll_key(), KeyText("x"));
}

TEST(RedirectedInput, EveryByteIsAKeyAndTheEndEndsTheProgramNormally) {
  FakeConsole fake(ConsoleFacts{false, true, false});
  // The explicit length 5 keeps the leading zero byte, which would otherwise end the string at
  // once. Escape, [ and A then come back as three keys, not as one arrow key.
  fake.input.bytes = std::string("\x00\x1b[A\xff", 5);
  EXPECT_EQ(wait_key(), KeyText(1, '\0'));
  EXPECT_EQ(poll_key(), KeyText("\x1b"));
  EXPECT_EQ(poll_key(), KeyText("["));
  EXPECT_EQ(poll_key(), KeyText("A"));
  EXPECT_EQ(poll_key(), KeyText("\xff"));
  EXPECT_EQ(fake.run([] { poll_key(); }), EXIT_NORMAL);
  EXPECT_EQ(fake.restores, 1);
}

TEST(RedirectedInput, WaitKeyAtTheEndIsInputPastEndOfFile) {
  FakeConsole fake(ConsoleFacts{false, false, false});
  // No input bytes are set, so the first wait already meets the end. Here that is fatal, whereas
  // poll_key in the test above ends normally.
  EXPECT_EQ(fake.run([] { wait_key(); }), EXIT_FATAL);
  EXPECT_EQ(fake.output.bytes, "\r\nInput past end of file in module KEYBOARD at address 0004:0010\r\n");
}

// The reader over a real descriptor: a non-blocking pipe stands in for a
// terminal set to return at once.
class TerminalKeysTest : public testing::Test {
 protected:
  // The read end must not block, or a poll with nothing typed would hang the test. A failed
  // assertion here makes GoogleTest skip the test body.
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Drains up to 256 bytes that the reader did not take. An empty pipe makes read return -1, which
  // becomes an empty string.
  std::string left_in_pipe() {
    char buffer[256];
    const ssize_t count = ::read(fds_[0], buffer, sizeof buffer);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
  }
  int fds_[2] = {-1, -1};
};

TEST_F(TerminalKeysTest, TakesOnlyTheBytesOfOneKeystroke) {
  TerminalKeys keys(fds_[0]);
  type("\x1b[Aqr");
  Keystroke keystroke;
  ASSERT_TRUE(keys.poll(keystroke));
  EXPECT_EQ(keystroke, (Keystroke{0, 72}));
  EXPECT_EQ(left_in_pipe(), "qr");
}

// A clock the test moves by hand.
long long fake_now_ms = 0;
// The time is shared by the tests and not reset between them, so each sets its own start before
// typing.
long long fake_clock() { return fake_now_ms; }

TEST_F(TerminalKeysTest, LoneEscapeIsEscOnceTheGraceHasPassed) {
  TerminalKeys keys(fds_[0], fake_clock);
  Keystroke keystroke;
  EXPECT_FALSE(keys.poll(keystroke));
  fake_now_ms = 1000;
  type("\x1b");
  EXPECT_FALSE(keys.poll(keystroke));  // the rest of a sequence may still come
  // One millisecond short of the limit still yields no key; the next step lands exactly on it and
  // does.
  fake_now_ms = 1000 + TerminalKeys::GRACE_MS - 1;
  EXPECT_FALSE(keys.poll(keystroke));
  fake_now_ms = 1000 + TerminalKeys::GRACE_MS;
  ASSERT_TRUE(keys.poll(keystroke));
  EXPECT_EQ(keystroke, (Keystroke{27, 0}));
  EXPECT_FALSE(keys.poll(keystroke));
}

TEST_F(TerminalKeysTest, SequenceSplitAcrossPollsIsOneKey) {
  TerminalKeys keys(fds_[0], fake_clock);
  Keystroke keystroke;
  fake_now_ms = 5000;
  type("\x1b");
  EXPECT_FALSE(keys.poll(keystroke));
  fake_now_ms += 10;
  type("[");
  EXPECT_FALSE(keys.poll(keystroke));
  // A arrives GRACE_MS + 9 ms after the escape but only GRACE_MS - 1 after the bracket, so a grace
  // counted from the first byte would already have run out.
  fake_now_ms += TerminalKeys::GRACE_MS - 1;  // the grace counts from the latest byte
  type("A");
  ASSERT_TRUE(keys.poll(keystroke));
  EXPECT_EQ(keystroke, (Keystroke{0, 72}));
  EXPECT_FALSE(keys.poll(keystroke));
}

TEST_F(TerminalKeysTest, UnknownSequenceIsOneKeyAndTheNextKeyStillComes) {
  TerminalKeys keys(fds_[0]);
  type("\x1b[200~b");
  Keystroke keystroke;
  ASSERT_TRUE(keys.poll(keystroke));
  EXPECT_EQ(keystroke, UNKNOWN_KEY);
  ASSERT_TRUE(keys.poll(keystroke));
  EXPECT_EQ(keystroke.character, 'b');
}

// A sequence under way is waiting too: once discarded, its grace passing
// makes no key of it.
TEST_F(TerminalKeysTest, DiscardDropsASequenceUnderWay) {
  TerminalKeys keys(fds_[0], fake_clock);
  Keystroke keystroke;
  fake_now_ms = 9000;
  type("\x1b[1;");
  // This poll moves the unfinished bytes out of the pipe into the reader, so the discard has to
  // clear the reader's own state too.
  EXPECT_FALSE(keys.poll(keystroke));
  keys.discard_waiting();
  fake_now_ms += 10 * TerminalKeys::GRACE_MS;
  EXPECT_FALSE(keys.poll(keystroke));
  // Had the sequence survived, this 5 would continue it instead of being a plain key.
  type("5");
  ASSERT_TRUE(keys.poll(keystroke));
  EXPECT_EQ(keystroke, (Keystroke{'5', 0}));
}

TEST_F(TerminalKeysTest, DiscardDropsEverythingWaiting) {
  TerminalKeys keys(fds_[0]);
  type("abc\x1b[A");
  // Nothing has been polled yet, so here the discard must empty the descriptor itself.
  keys.discard_waiting();
  Keystroke keystroke;
  EXPECT_FALSE(keys.poll(keystroke));
}

}  // namespace
