// The file services over real files in the session's own directory.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "binding/core_services.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "tests/halyard/resident_rig.h"
#include "tests/support/case_name.h"

namespace {

using binding::FileClose;
using binding::FileSeek;
using binding::FileTell;

class Files : public ::testing::Test {
 protected:
  rig::Client& c() { return r_.client(); }
  binding::Binding& b() { return r_.client().b(); }
  uint16_t block() { return c().reserve(protocol::kHandleBlockSize); }
  // FileTell puts a 32-bit position into the client's segment, hence the four bytes reserved. This
  // helper expects success; tests of a failing tell call FileTell themselves.
  uint32_t tell(uint16_t hb) {
    const uint16_t at = c().reserve(4);
    EXPECT_EQ(FileTell(b(), hb, at), 0);
    return c().dword(at);
  }
  // Returns what arrived, which near the end of the file is less than count. A short read still
  // has to answer 0.
  std::string read(uint16_t hb, uint16_t count) {
    std::string text;
    EXPECT_EQ(c().read(hb, count, text), 0);
    return text;
  }
  rig::Rig r_;
};

TEST_F(Files, LiveInTheSessionsDirectoryNotTheProcesss) {
  const uint16_t hb = block();
  ASSERT_EQ(c().create_new(hb, "notes.txt"), 0);
  EXPECT_EQ(c().write(hb, "hello world"), 0);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("notes.txt"), "hello world");
  // The test's own working directory is another one, and the name must not have appeared there.
  EXPECT_NE(::access("notes.txt", F_OK), 0);

  ASSERT_EQ(c().open(hb, "notes.txt"), 0);
  // Origin 2 counts from the end, so offset 0 lands at 11, the length of "hello world". Origin 0
  // counts from the start and origin 1 from the current position.
  EXPECT_EQ(FileSeek(b(), hb, 2, 0), 0);
  EXPECT_EQ(tell(hb), 11u);
  EXPECT_EQ(FileSeek(b(), hb, 0, 0), 0);
  EXPECT_EQ(read(hb, 5), "hello");
  EXPECT_EQ(read(hb, 100), " world");
  EXPECT_EQ(read(hb, 100), "");  // the end: no bytes, status 0
  EXPECT_EQ(FileClose(b(), hb), 0);

  EXPECT_EQ(c().remove("notes.txt"), 0);
  EXPECT_FALSE(r_.dir().exists("notes.txt"));
}

TEST_F(Files, AFifoWithNothingInItAnswersAtOnceInsteadOfBlocking) {
  ASSERT_EQ(::mkfifo(r_.dir().file("pipe").c_str(), 0600), 0);
  ::alarm(10);  // a blocked resident would hang here for ever
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "pipe"), 0);
  std::string text;
  // An empty FIFO must not look like the end of a file, which would be status 0 with no bytes. 31
  // is also what the table further down expects for EINVAL and EINTR.
  EXPECT_EQ(c().read(hb, 1, text), 31);
  EXPECT_EQ(text, "");
  EXPECT_EQ(FileClose(b(), hb), 0);
  ::alarm(0);
}

TEST_F(Files, CreateNewRefusesAnExistingFileAndCreateEmptiesIt) {
  r_.dir().write("old.txt", "old contents");
  const uint16_t hb = block();
  // Refused with 217, the status for EEXIST, and the old contents must survive the refusal.
  EXPECT_EQ(c().create_new(hb, "old.txt"), 217);
  EXPECT_EQ(r_.dir().read("old.txt"), "old contents");
  // The same block is used again after the refused call; create takes the existing file, empties
  // it and starts at 0.
  ASSERT_EQ(c().create(hb, "old.txt"), 0);
  EXPECT_EQ(tell(hb), 0u);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("old.txt"), "");
}

TEST_F(Files, OpenStartsAtTheBeginningAndKeepsTheContents) {
  r_.dir().write("keep.txt", "0123456789");
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "keep.txt"), 0);
  EXPECT_EQ(tell(hb), 0u);
  // Overwrites in place: two bytes change at position 0 and the other eight stay, so the length is
  // still 10.
  EXPECT_EQ(c().write(hb, "ab"), 0);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("keep.txt"), "ab23456789");
}

TEST_F(Files, ReadsAndWritesMeetAtTheClientsPosition) {
  r_.dir().write("mix.txt", "abcdefghij");
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "mix.txt"), 0);
  EXPECT_EQ(read(hb, 1), "a");  // the rest of the file is read ahead
  // The client stands at 1 although the host's descriptor may be further on, so X has to replace b
  // and leave the client at 2.
  EXPECT_EQ(c().write(hb, "X"), 0);
  EXPECT_EQ(tell(hb), 2u);
  EXPECT_EQ(read(hb, 2), "cd");
  // Reading "cd" left the client at 4, so two further is 6, where g stands.
  EXPECT_EQ(FileSeek(b(), hb, 1, 2), 0);  // from the current position
  EXPECT_EQ(read(hb, 1), "g");
  // Offsets travel as unsigned 32-bit words, and a negative one is its two's complement. From 7,
  // behind g, three back is 4, where e stands.
  EXPECT_EQ(FileSeek(b(), hb, 1, static_cast<uint32_t>(-3)), 0);
  EXPECT_EQ(read(hb, 1), "e");
  // Two before the end of ten bytes is 8. The read asks for five, gets "ij" and stops at 10, so
  // "KL" then extends the file to 12.
  EXPECT_EQ(FileSeek(b(), hb, 2, static_cast<uint32_t>(-2)), 0);
  EXPECT_EQ(read(hb, 5), "ij");
  EXPECT_EQ(c().write(hb, "KL"), 0);
  EXPECT_EQ(tell(hb), 12u);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("mix.txt"), "aXcdefghijKL");
}

// Copies 10000 bytes with one service call for each byte read and written. Fewer than ten host
// reads and ten host writes can only come out if the resident gathers bytes in both directions.
TEST_F(Files, OneByteACallCostsNoSystemCallPerByte) {
  std::string contents(10000, 'x');
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
  r_.dir().write("big.txt", contents);
  const uint16_t in = block(), out = block();
  ASSERT_EQ(c().open(in, "big.txt"), 0);
  ASSERT_EQ(c().create(out, "copy.txt"), 0);
  const uint16_t byte = c().reserve(1), count = c().reserve(2);
  for (;;) {
    ASSERT_EQ(binding::FileRead(b(), in, c().far(byte), 1, count), 0);
    // The end shows as a count of 0 with status 0, so the loop tests the count and not the status.
    if (c().word(count) == 0) break;
    ASSERT_EQ(binding::FileWrite(b(), out, c().far(byte), 1), 0);
  }
  // Closing sends out what is still held back; the copy is compared only after that.
  EXPECT_EQ(FileClose(b(), out), 0);
  EXPECT_EQ(FileClose(b(), in), 0);
  EXPECT_EQ(r_.dir().read("copy.txt"), contents);
  EXPECT_LT(r_.host().calls(host::posix::Op::kRead), 10);
  EXPECT_LT(r_.host().calls(host::posix::Op::kWrite), 10);
}

TEST_F(Files, ALargeReadAndWriteArriveWhole) {
  std::string contents(9000, '\0');
  // 13 is odd, so the pattern runs through all 256 byte values, zero included, before it repeats.
  // A lost or shifted piece or a stop at a zero byte would show.
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 13);
  const uint16_t hb = block();
  ASSERT_EQ(c().create(hb, "large.bin"), 0);
  // This one byte may still be waiting when the large write comes, and it has to reach the file
  // first.
  EXPECT_EQ(c().write(hb, "<"), 0);
  EXPECT_EQ(c().write(hb, contents), 0);
  // Position 1 is just behind the "<", and going back there must also bring out what was written
  // before.
  EXPECT_EQ(FileSeek(b(), hb, 0, 1), 0);
  EXPECT_EQ(read(hb, 9000), contents);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("large.bin"), "<" + contents);
}

// A write of zero bytes cuts the file where the client stands: behind what
// it wrote, not where the read-ahead left the descriptor.
struct CutCase {
  uint16_t read;      // bytes read first
  std::string write;  // then written
  std::string left;   // the file after the cut
  const char* what;
};

class Cut : public Files, public ::testing::WithParamInterface<CutCase> {};

TEST_P(Cut, AWriteOfZeroBytesCutsTheFileAtTheClientsPosition) {
  const CutCase& cut = GetParam();
  r_.dir().write("cut.txt", "0123456789");
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "cut.txt"), 0);
  // A read of 0 bytes is part of the cases: it answers 0 with no text and leaves the client at the
  // start.
  EXPECT_EQ(read(hb, cut.read), std::string("0123456789").substr(0, cut.read));
  EXPECT_EQ(c().write(hb, cut.write), 0);
  EXPECT_EQ(c().write(hb, ""), 0);
  // The cut leaves the client at the new end, so the position equals the length that remains.
  EXPECT_EQ(tell(hb), cut.left.size());
  EXPECT_EQ(r_.dir().read("cut.txt"), cut.left);  // already cut, before the close
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("cut.txt"), cut.left);
}

INSTANTIATE_TEST_SUITE_P(Positions, Cut,
                         ::testing::Values(CutCase{0, "", "", "at the start"},
                                           CutCase{0, "ab", "ab", "behind a write"},
                                           CutCase{3, "", "012", "behind a read"},
                                           CutCase{3, "XY", "012XY", "behind a read and a write"},
                                           CutCase{10, "", "0123456789", "at the end"},
                                           CutCase{4, std::string(5000, 'w'),
                                                   "0123" + std::string(5000, 'w'),
                                                   "behind a write longer than the buffer"}),
                         e2e::kByWhat);

TEST_F(Files, ACutAfterASeekAndThenAWriteBehindIt) {
  r_.dir().write("cut.txt", "0123456789");
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "cut.txt"), 0);
  // Four before the end of ten is 6. The cut keeps "012345" and the client stays at 6, so "ab"
  // follows directly with no gap.
  EXPECT_EQ(FileSeek(b(), hb, 2, static_cast<uint32_t>(-4)), 0);
  EXPECT_EQ(c().write(hb, ""), 0);
  EXPECT_EQ(c().write(hb, "ab"), 0);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("cut.txt"), "012345ab");
}

TEST_F(Files, WhatCannotBeCutIsLeftAsItIs) {
  ASSERT_EQ(::mkfifo(r_.dir().file("pipe").c_str(), 0600), 0);
  const uint16_t pipe = block(), null = block();
  ASSERT_EQ(c().open(pipe, "pipe"), 0);
  // Neither a FIFO nor /dev/null has a length to cut; the write of zero bytes answers 0 for both
  // instead of an error.
  EXPECT_EQ(c().write(pipe, ""), 0);
  ASSERT_EQ(c().open(null, "/dev/null"), 0);
  EXPECT_EQ(c().write(null, "x"), 0);
  EXPECT_EQ(c().write(null, ""), 0);
  EXPECT_EQ(FileClose(b(), null), 0);
  EXPECT_EQ(FileClose(b(), pipe), 0);
}

TEST_F(Files, APendingWriteThatFailsShowsAtTheCut) {
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "/dev/full"), 0);
  // /dev/full refuses each write with ENOSPC. A small write is only held back, so it answers 0
  // here and the failure comes out when the cut has to send it on.
  EXPECT_EQ(c().write(hb, "small"), 0);
  EXPECT_EQ(c().write(hb, ""), 203);
  EXPECT_EQ(FileClose(b(), hb), 0);  // the failure was answered once
}

struct FailureCase {
  std::string name;
  uint16_t status;
  bool create;  // FileCreate rather than FileOpen
  const char* what;
};

class RealFailures : public Files, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RealFailures, AnswerTheirStatus) {
  r_.dir().write("plain.txt", "x");
  ASSERT_EQ(::mkdir(r_.dir().file("sub").c_str(), 0700), 0);
  // The two links name each other, so following either one never ends and the host gives ELOOP.
  ASSERT_EQ(::symlink("loop2", r_.dir().file("loop").c_str()), 0);
  ASSERT_EQ(::symlink("loop", r_.dir().file("loop2").c_str()), 0);
  const uint16_t hb = block();
  const std::string& name = GetParam().name;
  EXPECT_EQ(GetParam().create ? c().create(hb, name) : c().open(hb, name), GetParam().status)
      << name.substr(0, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RealFailures,
    ::testing::Values(FailureCase{"missing.txt", 2, false, "open a missing file"},
                      FailureCase{"", 2, false, "open an empty name"},
                      FailureCase{"nodir/missing.txt", 2, false, "open in a missing directory"},
                      FailureCase{"plain.txt/inside", 3, false, "open below a file"},
                      FailureCase{"plain.txt/inside", 3, true, "create below a file"},
                      FailureCase{std::string(5000, 'n'), 3, true, "create an overlong name"},
                      FailureCase{"sub", 5, false, "open a directory"},
                      FailureCase{"sub", 5, true, "create over a directory"},
                      FailureCase{"loop", 31, false, "open a link loop"},
                      FailureCase{"loop", 31, true, "create through a link loop"}),
    e2e::kByWhat);

TEST_F(Files, ANameWithANulIsNotFound) {
  r_.dir().write("a", "x");
  const uint16_t hb = block();
  // The length is given because the literal would otherwise end at its NUL. Handed to the host as
  // a C string, the name would be "a", a file that exists here, and the remove would delete it.
  const std::string name("a\0b", 3);
  EXPECT_EQ(c().open(hb, name), 2);
  EXPECT_EQ(c().create(hb, name), 2);
  EXPECT_EQ(c().remove(name), 2);
  EXPECT_TRUE(r_.dir().exists("a"));
  EXPECT_EQ(c().remove("missing"), 2);
}

TEST_F(Files, AFullDiskAnswers203AtOnceForALargeWriteAndAtCloseForASmallOne) {
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "/dev/full"), 0);
  // Too large to be held back, so the write meets the full device itself. The next write is small
  // and answers 0, which leaves its failure for the close.
  EXPECT_EQ(c().write(hb, std::string(8010, 'f')), 203);
  EXPECT_EQ(c().write(hb, "small"), 0);
  EXPECT_EQ(FileClose(b(), hb), 203);
  EXPECT_EQ(FileClose(b(), hb), 6);  // it was closed all the same
}

TEST_F(Files, APendingWriteThatFailsShowsAtTheNextSeekOrTell) {
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "/dev/full"), 0);
  EXPECT_EQ(c().write(hb, "small"), 0);
  // A seek has to send out what is pending first, so it answers for the earlier write.
  EXPECT_EQ(FileSeek(b(), hb, 0, 0), 203);
  // The failed bytes are given up after they were answered for, so the file takes new ones. This
  // second failure is left for FileTell, and the close then has nothing more to report.
  EXPECT_EQ(c().write(hb, "small"), 0);
  EXPECT_EQ(FileTell(b(), hb, c().reserve(4)), 203);
  EXPECT_EQ(FileClose(b(), hb), 0);  // the failure was answered once
}

TEST_F(Files, ASeekOriginOtherThanZeroOneTwoAnswersOne) {
  r_.dir().write("f", "abc");
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "f"), 0);
  // The origin is checked as a whole word: 3 and 0xFFFF are both turned down with 1.
  EXPECT_EQ(FileSeek(b(), hb, 3, 0), 1);
  EXPECT_EQ(FileSeek(b(), hb, 0xFFFF, 0), 1);
  EXPECT_EQ(FileSeek(b(), hb, 0, static_cast<uint32_t>(-1)), 31);  // before the start: EINVAL
  // None of the refused seeks moved the client, so the read still begins at the first byte.
  EXPECT_EQ(read(hb, 3), "abc");
}

TEST_F(Files, HandleBlocksThatTheResidentDidNotFillAnswerSix) {
  r_.dir().write("f", "abc");
  // Three blocks that name no open file: one never filled, one filled with the bytes 0, 1, 2 and
  // so on, and one that was valid until its file was closed.
  const uint16_t zero = block(), forged = block(), closed = block();
  for (uint16_t i = 0; i < protocol::kHandleBlockSize; ++i)
    c().segment().set_byte(forged + i, static_cast<uint8_t>(i));
  ASSERT_EQ(c().open(closed, "f"), 0);
  ASSERT_EQ(FileClose(b(), closed), 0);
  // The status must be 6 from all five services, and the read must not be mistaken for an end of
  // file.
  for (uint16_t hb : {zero, forged, closed}) {
    std::string text;
    EXPECT_EQ(c().read(hb, 1, text), 6);
    EXPECT_EQ(c().write(hb, "x"), 6);
    EXPECT_EQ(FileSeek(b(), hb, 0, 0), 6);
    EXPECT_EQ(FileTell(b(), hb, c().reserve(4)), 6);
    EXPECT_EQ(FileClose(b(), hb), 6);
  }
}

TEST_F(Files, AnOpenBlockCopiedElsewhereNamesTheSameFile) {
  r_.dir().write("f", "abc");
  const uint16_t hb = block(), copy = block();
  ASSERT_EQ(c().open(hb, "f"), 0);
  // The block only names the file; the position is kept by the resident. A read through the copy
  // therefore moves the original too, and the second read gives b.
  std::memcpy(c().segment().at(copy), c().segment().at(hb), protocol::kHandleBlockSize);
  EXPECT_EQ(read(copy, 1), "a");
  EXPECT_EQ(read(hb, 1), "b");
}

TEST_F(Files, AnotherSessionsBlockAnswersSix) {
  r_.dir().write("mine.txt", "secret");
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "mine.txt"), 0);
  std::unique_ptr<rig::Client> other = r_.another_client();
  const uint16_t stolen = other->reserve(protocol::kHandleBlockSize);
  // The bytes are exactly those of a valid block, so a refusal can only come from whose session
  // uses it.
  std::memcpy(other->segment().at(stolen), c().segment().at(hb), protocol::kHandleBlockSize);
  std::string text;
  EXPECT_EQ(other->read(stolen, 6, text), 6);
  EXPECT_EQ(text, "");
  EXPECT_EQ(other->write(stolen, "x"), 6);
  EXPECT_EQ(FileClose(other->b(), stolen), 6);
  // The close through the copied block must not have closed the owner's file or moved it: all six
  // bytes are still ahead.
  EXPECT_EQ(read(hb, 6), "secret");
}

TEST_F(Files, AFileThatMayNotBeWrittenIsOpenedForReadingOnly) {
  r_.dir().write("ro.txt", "read me");
  r_.host().fail(host::posix::Op::kOpenResolved, 1, EACCES);  // the read-write open
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "ro.txt"), 0);
  EXPECT_EQ(read(hb, 4), "read");
  // The open fell back to reading only and answered 0, so the lack of write access first shows
  // here. The cut is a write too and also answers 5.
  EXPECT_EQ(c().write(hb, "x"), 5);
  EXPECT_EQ(c().write(hb, ""), 5);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(r_.dir().read("ro.txt"), "read me");
}

// The host's errors as the services answer them.
struct ErrnoCase {
  host::posix::Op op;
  int error;
  uint16_t status;
};

class ErrnoMapping : public Files, public ::testing::WithParamInterface<ErrnoCase> {
 protected:
  // Runs the service that makes the operation's first call; its status.
  uint16_t run(host::posix::Op op) {
    // The file exists beforehand so that create, remove and open all have something to find and
    // fail only where the case says.
    r_.dir().write("f", std::string(100, 'z'));
    const uint16_t hb = block();
    // Both operations belong to opening, so the create itself gives the status. The operations
    // from the switch on need a file that opened without error.
    if (op == host::posix::Op::kOpenResolved || op == host::posix::Op::kFileSystem)
      return c().create(hb, "f");
    if (op == host::posix::Op::kUnlink) return c().remove("f");
    EXPECT_EQ(c().open(hb, "f"), 0);
    std::string text;
    switch (op) {
      case host::posix::Op::kRead:
        return c().read(hb, 1, text);
      case host::posix::Op::kWrite:
        // Large enough to go to the host within this call; a small write would answer 0 and fail
        // only at the close.
        return c().write(hb, std::string(5000, 'w'));
      case host::posix::Op::kSeek:
        return FileSeek(b(), hb, 0, 0);
      case host::posix::Op::kTruncate:
        // A write of zero bytes is the service that truncates.
        return c().write(hb, "");
      default:
        // What remains is kClose, whose error the closing service answers.
        return FileClose(b(), hb);
    }
  }
};

TEST_P(ErrnoMapping, GivesTheStatus) {
  // The 1 counts the host's calls from its beginning. It hits the intended service only as long as
  // neither the fixture nor the steps before it in run make a call of that kind.
  r_.host().fail(GetParam().op, 1, GetParam().error);
  EXPECT_EQ(run(GetParam().op), GetParam().status) << std::strerror(GetParam().error);
}

using host::posix::Op;
INSTANTIATE_TEST_SUITE_P(
    HostErrors, ErrnoMapping,
    ::testing::Values(
        ErrnoCase{Op::kOpenResolved, ENOENT, 2}, ErrnoCase{Op::kOpenResolved, ENOTDIR, 3},
        ErrnoCase{Op::kOpenResolved, ENAMETOOLONG, 3}, ErrnoCase{Op::kOpenResolved, EMFILE, 4},
        ErrnoCase{Op::kOpenResolved, ENFILE, 4}, ErrnoCase{Op::kOpenResolved, EACCES, 5},
        ErrnoCase{Op::kOpenResolved, EPERM, 5}, ErrnoCase{Op::kOpenResolved, EROFS, 5},
        ErrnoCase{Op::kOpenResolved, EISDIR, 5}, ErrnoCase{Op::kOpenResolved, ETXTBSY, 5},
        ErrnoCase{Op::kOpenResolved, EBADF, 6}, ErrnoCase{Op::kOpenResolved, ENOMEM, 8},
        ErrnoCase{Op::kOpenResolved, EFAULT, 9}, ErrnoCase{Op::kOpenResolved, EIO, 30},
        ErrnoCase{Op::kOpenResolved, ENOSPC, 203}, ErrnoCase{Op::kOpenResolved, EDQUOT, 203},
        ErrnoCase{Op::kOpenResolved, EFBIG, 203}, ErrnoCase{Op::kOpenResolved, EEXIST, 217},
        ErrnoCase{Op::kOpenResolved, EINVAL, 31}, ErrnoCase{Op::kFileSystem, EIO, 30},
        ErrnoCase{Op::kRead, EIO, 30}, ErrnoCase{Op::kRead, EISDIR, 5},
        ErrnoCase{Op::kRead, EINTR, 31}, ErrnoCase{Op::kWrite, EIO, 29},
        ErrnoCase{Op::kWrite, ENOSPC, 203}, ErrnoCase{Op::kWrite, EDQUOT, 203},
        ErrnoCase{Op::kWrite, EFBIG, 203}, ErrnoCase{Op::kSeek, EIO, 30},
        ErrnoCase{Op::kSeek, ESPIPE, 31}, ErrnoCase{Op::kTruncate, EIO, 29},
        ErrnoCase{Op::kTruncate, EPERM, 5}, ErrnoCase{Op::kTruncate, EFBIG, 203},
        ErrnoCase{Op::kTruncate, EINTR, 31}, ErrnoCase{Op::kClose, EIO, 29},
        ErrnoCase{Op::kClose, ENOSPC, 203}, ErrnoCase{Op::kUnlink, EACCES, 5},
        ErrnoCase{Op::kUnlink, EIO, 29}, ErrnoCase{Op::kUnlink, ENOENT, 2}),
    [](const auto& info) {
      return std::string(strerrorname_np(info.param.error)) + "GivesStatus" +
             std::to_string(info.param.status) + "_" + std::to_string(info.index);
    });

TEST_F(Files, AFailedCloseStillClosesTheFile) {
  r_.dir().write("f", "abc");
  const uint16_t hb = block();
  ASSERT_EQ(c().open(hb, "f"), 0);
  r_.host().fail(host::posix::Op::kClose, 1, EIO);
  EXPECT_EQ(FileClose(b(), hb), 29);
  // The error was reported, but the handle is gone: closing again answers 6 and does not try the
  // host's close a second time.
  EXPECT_EQ(FileClose(b(), hb), 6);
}

}  // namespace

namespace {

// Names that lead into the resident's own process: a file it holds open,
// its memory, its directories. Each is refused with 5 whichever way it is
// opened or removed, and what it leads to is left as it was.
class IntoTheProcess : public Files {
 protected:
  void SetUp() override {
    r_.dir().write("target.txt", "kept");
    // Kept open for the whole test so that the names under /proc/self/fd lead to something real;
    // the resident runs in this same process and shares these descriptors.
    held_ = ::open(r_.dir().file("target.txt").c_str(), O_RDONLY | O_CLOEXEC);
    held_dir_ = ::open(r_.dir().path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held_, 0);
    ASSERT_GE(held_dir_, 0);
    // A plain relative name in the client's directory whose target lies in /proc, so looking at
    // the name alone would not reveal it.
    ASSERT_EQ(::symlink("/proc/self/mem", r_.dir().file("to-mem").c_str()), 0);
    ASSERT_EQ(::symlink(fd_path(held_).c_str(), r_.dir().file("to-fd").c_str()), 0);
  }
  void TearDown() override {
    ::close(held_);
    ::close(held_dir_);
  }
  static std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
  // Built when called, since the process number and the descriptors are known only then. Some go
  // through a directory link such as root, cwd or a held directory and end at an ordinary file, so
  // the last step alone does not tell where they lead.
  std::vector<std::string> names() const {
    const std::string pid = std::to_string(::getpid());
    return {"/proc/self/mem",
            "/proc/self/status",
            "/proc/" + pid + "/environ",
            fd_path(held_),
            "/dev/fd/" + std::to_string(held_),
            fd_path(held_dir_) + "/target.txt",
            "/proc/self/root" + r_.dir().file("target.txt"),
            "/proc/" + pid + "/cwd/anything",
            "/proc/self/fd/",
            "to-mem",
            "to-fd"};
  }
  // TearDown runs even if SetUp stopped at an assertion. A descriptor not opened by then is -1,
  // which close merely rejects.
  int held_ = -1;
  int held_dir_ = -1;
};

TEST_F(IntoTheProcess, AreRefusedWithFive) {
  const uint16_t hb = block();
  for (const std::string& name : names()) {
    EXPECT_EQ(c().open(hb, name), 5) << name;
    EXPECT_EQ(c().create(hb, name), 5) << name;
    // The client's own links exist; what they lead to is not reached.
    EXPECT_EQ(c().create_new(hb, name), name.find('/') != std::string::npos ? 5 : 217) << name;
    // The client's own links it may remove; not what lies behind them.
    if (name.find('/') != std::string::npos && name.back() != '/') {
      // Only names with a slash are tried, because removing to-mem or to-fd would just take away
      // the client's own link. The name that ends in a slash is left out as well.
      EXPECT_EQ(c().remove(name), 5) << name;
    }
  }
  // Several of the names lead to this file, and a create that got through would have emptied it.
  EXPECT_EQ(r_.dir().read("target.txt"), "kept");
  // The block of the refused opens is used again: a refusal leaves nothing in it that gets in the
  // way.
  EXPECT_EQ(c().open(hb, "target.txt"), 0);  // still serving
  EXPECT_EQ(read(hb, 4), "kept");
}

TEST_F(IntoTheProcess, AreRefusedWhereTheSystemCannotLimitTheWalk) {
  // Without a limited walk only what ends in /proc can be told, and a loop
  // of links is a loop.
  ASSERT_EQ(::symlink("loop", r_.dir().file("loop").c_str()), 0);
  struct Case {
    std::string name;
    uint16_t status;
  };
  const uint16_t hb = block();
  for (const Case& each : {Case{"/proc/self/mem", 5}, Case{"to-mem", 5}, Case{"loop", 31}}) {
    // Failures are numbered from the host's first call, so the calls already made are added: after
    // two, numbers 3 to 6 fail. ENOSYS is what a system answers to a call it does not have, and
    // four in a row cover repeated attempts.
    const int done = r_.host().calls(host::posix::Op::kOpenResolved);
    for (int nth = 1; nth <= 4; ++nth)
      r_.host().fail(host::posix::Op::kOpenResolved, done + nth, ENOSYS);
    EXPECT_EQ(c().open(hb, each.name), each.status) << each.name;
  }
}

// Ordinary names are untouched by the limits: relative, absolute, up and
// through links.
TEST_F(Files, OrdinaryNamesStillReachTheirFiles) {
  ASSERT_EQ(::mkdir(r_.dir().file("sub").c_str(), 0700), 0);
  r_.dir().write("sub/file.txt", "found");
  ASSERT_EQ(::symlink("sub/file.txt", r_.dir().file("relative-link").c_str()), 0);
  ASSERT_EQ(
      ::symlink(r_.dir().file("sub/file.txt").c_str(), r_.dir().file("absolute-link").c_str()), 0);
  // The last part of the directory's path, so that "../" + base goes up one level and comes back
  // to the same place.
  const std::string base = r_.dir().path().substr(r_.dir().path().rfind('/') + 1);
  const uint16_t hb = block();
  const std::vector<std::string> names = {"sub/file.txt",        r_.dir().file("sub/file.txt"),
                                          "sub/../sub/file.txt", "../" + base + "/sub/file.txt",
                                          "relative-link",       "absolute-link"};
  for (const std::string& name : names) {
    ASSERT_EQ(c().open(hb, name), 0) << name;
    EXPECT_EQ(read(hb, 5), "found") << name;
    EXPECT_EQ(FileClose(b(), hb), 0);
  }
  EXPECT_EQ(c().create(hb, r_.dir().file("sub/new.txt")), 0);
  EXPECT_EQ(FileClose(b(), hb), 0);
  EXPECT_EQ(c().remove(r_.dir().file("sub/new.txt")), 0);
  // Removes the file itself by its relative name; the two links stay behind and lead nowhere.
  EXPECT_EQ(c().remove("sub/file.txt"), 0);
  EXPECT_FALSE(r_.dir().exists("sub/file.txt"));
  // The directory is empty by now, and remove still answers 5 instead of taking it away.
  EXPECT_EQ(c().remove("sub/"), 5);  // a directory, as before
}

// A client with a root of its own: absolute names, ".." and absolute links
// all stay inside it, and what lies outside is not there for it.
TEST_F(Files, AbsoluteNamesResolveFromTheClientsRoot) {
  ASSERT_EQ(::mkdir(r_.dir().file("root").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(r_.dir().file("root/home").c_str(), 0700), 0);
  r_.dir().write("root/inside.txt", "inside");
  r_.dir().write("outside.txt", "outside");
  ASSERT_EQ(::symlink("/inside.txt", r_.dir().file("root/home/link").c_str()), 0);
  rig::Client jailed(r_.resident(), rig::open_directory(r_.dir().file("root/home")),
                     rig::open_directory(r_.dir().file("root")), "/home");
  jailed.b().ResidentFind();
  const uint16_t hb = jailed.reserve(protocol::kHandleBlockSize);
  for (const std::string& name : {std::string("/inside.txt"), std::string("/../../inside.txt"),
                                  std::string("/home/link"), std::string("../inside.txt")}) {
    ASSERT_EQ(jailed.open(hb, name), 0) << name;
    std::string text;
    EXPECT_EQ(jailed.read(hb, 6, text), 0);
    EXPECT_EQ(text, "inside") << name;
    EXPECT_EQ(FileClose(jailed.b(), hb), 0);
  }
  EXPECT_EQ(jailed.open(hb, r_.dir().file("outside.txt")), 2);
  EXPECT_EQ(jailed.create(hb, "/made.txt"), 0);
  EXPECT_EQ(FileClose(jailed.b(), hb), 0);
  EXPECT_TRUE(r_.dir().exists("root/made.txt"));
  EXPECT_EQ(jailed.remove("/made.txt"), 0);
  EXPECT_FALSE(r_.dir().exists("root/made.txt"));
}

// Without a name for its directory that leads there from its root, a
// client's names may not leave that directory: not by "..", not by an
// absolute link. Names below it are found as before.
TEST_F(Files, NamesThatLeaveAnUnnamedDirectoryAreRefused) {
  ASSERT_EQ(::mkdir(r_.dir().file("root").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(r_.dir().file("root/home").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(r_.dir().file("root/elsewhere").c_str(), 0700), 0);
  r_.dir().write("root/inside.txt", "inside");
  r_.dir().write("root/home/here.txt", "here!!");
  ASSERT_EQ(::symlink("/inside.txt", r_.dir().file("root/home/link").c_str()), 0);
  for (const char* named : {"", "/elsewhere", "/nowhere", "home"}) {
    rig::Client jailed(r_.resident(), rig::open_directory(r_.dir().file("root/home")),
                       rig::open_directory(r_.dir().file("root")), named);
    jailed.b().ResidentFind();
    const uint16_t hb = jailed.reserve(protocol::kHandleBlockSize);
    EXPECT_EQ(jailed.open(hb, "../inside.txt"), 5) << named;
    EXPECT_EQ(jailed.open(hb, "link"), 5) << named;
    ASSERT_EQ(jailed.open(hb, "here.txt"), 0) << named;
    std::string text;
    EXPECT_EQ(jailed.read(hb, 6, text), 0);
    EXPECT_EQ(text, "here!!") << named;
    EXPECT_EQ(FileClose(jailed.b(), hb), 0);
  }
}

}  // namespace
