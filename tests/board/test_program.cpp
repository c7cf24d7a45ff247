// Program Memory: the dialog steps (choices per model group, history, load
// failures offered again) against a scripted user, and whole runs against the
// virtual board: the bytes that reach the board, what it then holds, and what
// the user is told.

#include "board/FileHistory.h"
#include "board/Link.h"
#include "board/MemoryImage.h"
#include "board/ProgramMemory.h"
#include "sim/boardsim/VirtualBoard.h"
#include "BoardPause.h"
#include "SRecordFiles.h"
#include "test_link_rig.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>

using board::ProgramDialogData;
using boardsim::ResetMode;

namespace {

using Chunk = testsupport::SRecordChunk;
using testsupport::randomBytes;
using testsupport::writeSRecords;

// Takes ints so that callers can list values above 0x7F and computed ones without casts. Each
// value is cut to its low 8 bits: 0xFF becomes the char with that bit pattern.
QByteArray bytesOf(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

// A block frame as the host sends it: header bytes, address, 64 data bytes.
QByteArray frame(const QByteArray& header, quint16 address, const QByteArray& data) {
  // Data may be at most 64 bytes; the rest of the block is filled with 0xFF. Empty data therefore
  // gives a block of 64 bytes 0xFF. The address is only 16 bits wide, so on paged boards the page
  // has to be part of the header.
  QByteArray padded = data;
  padded.append(QByteArray(64 - data.size(), char(0xFF)));
  return header + bytesOf({address >> 8, address & 0xFF}) + padded;
}

// --- the dialog steps --------------------------------------------------------

class ProgramDialogTest : public ::testing::Test {
 protected:
  // Writes the chunks as an S-record file into the fixture's temporary folder and returns its
  // path, ready to be put into the dialog's file name.
  QString file(const char* name, const std::vector<Chunk>& chunks) {
    return writeSRecords(dir.filePath(QString::fromLatin1(name)), chunks);
  }
  // Runs only the dialog and file loading, with no board attached. The loaded bytes end up in the
  // fixture's image.
  board::Outcome select(const char* model, board::ProgramSelection* selection) {
    return board::selectProgramFile(rig.ctx, QString::fromLatin1(model), image, selection);
  }

  linktest::Rig rig;
  board::MemoryImage image;
  QTemporaryDir dir;
  // For tests that meet the dialog more than once: a copy of its data at each showing, in order.
  std::vector<ProgramDialogData> seen;
};

TEST_F(ProgramDialogTest, ChoicesPerModelGroupAndWhatIsStored) {
  const QString data = file("a.s19", {{0xE000, QByteArray(10, 0x11)}});
  struct Case {
    const char* model;
    // No value and a stored 0 are different cases: with nullopt the settings hold no entry at all,
    // so the default applies.
    std::optional<int> stored;  // under the group's value before the run
    const char* group;
    bool eprom, external, internal;
    int checked;  // what the dialog shows
    int picked;   // what the user leaves checked
    int result;   // what the tool goes on with and stores
  };
  // The numbers follow the target choices, where 2 is external memory and 3 internal EEPROM.
  // GARMOND shows the guard on the way back: 3 is shown, the user leaves 1, which the model does
  // not offer, and 3 stays. HALVERN offers no choice at all, so a stored 3 is shown as 2, the
  // picked 3 is ignored and the setting is rewritten to 2.
  const Case cases[] = {
      {"ELSWICK", std::nullopt, "HC11EX", true, true, true, 1, 1, 1},
      {"BRENVIK", 0, "HC11EX", true, true, true, 3, 2, 2},
      // The A series has no on-chip EPROM: its default (1) checks external memory.
      {"FARNLEY", std::nullopt, "HC11A", false, true, true, 2, 3, 3},
      {"CALDOR", 1, "HC11A", false, true, true, 2, 2, 2},
      // A choice the model does not offer cannot come back from the dialog.
      {"GARMOND", 3, "HC11A", false, true, true, 3, 1, 3},
      {"NEVARD", std::nullopt, "HC12A", false, false, false, 2, 2, 2},
      {"HALVERN", 3, "HC12A", false, false, false, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // A new rig for each case, so neither the stored choice nor the file history of one model
    // reaches the next.
    linktest::Rig r;
    if (c.stored) r.settings.writeInteger(QStringLiteral("Globals"), QString::fromLatin1(c.group), *c.stored);
    ProgramDialogData shown;
    r.user.onProgramDialog = [&](ProgramDialogData& d) {
      // Copied before the fields are changed, because the checks below compare what the dialog
      // offered, not what the user left in it.
      shown = d;
      d.fileName = data;
      d.target = c.picked;
      return true;
    };
    board::ProgramSelection selected;
    ASSERT_EQ(board::selectProgramFile(r.ctx, QString::fromLatin1(c.model), image, &selected).kind,
              board::OutcomeKind::Done);
    EXPECT_EQ(shown.prompt,
              QStringLiteral("Enter the file to be programed.  This file must be in Motorola hex record format"));
    EXPECT_EQ(shown.epromEnabled, c.eprom);
    EXPECT_EQ(shown.externalEnabled, c.external);
    EXPECT_EQ(shown.internalEnabled, c.internal);
    EXPECT_EQ(shown.target, c.checked);
    EXPECT_EQ(selected.target, c.result);
    // The fallback -1 is no valid choice, so a value that was never written fails the comparison.
    EXPECT_EQ(r.settings.readInteger(QStringLiteral("Globals"), QString::fromLatin1(c.group), -1), c.result);
    EXPECT_TRUE(r.user.messages.empty());
  }
}

TEST_F(ProgramDialogTest, LoadedRangeIsRoundedToWholePages) {
  board::ProgramSelection selected;
  rig.user.onProgramDialog = [&](ProgramDialogData& d) {
    // The data runs from 0xE010 to 0xE1F0. With pages of 256 bytes the start drops to 0xE000 and
    // the end rises to 0xE1FF, as the range check below expects.
    d.fileName = file("r.s19", {{0xE010, QByteArray(10, 0x22)}, {0xE1F0, QByteArray(1, 0x33)}});
    return true;
  };
  ASSERT_EQ(select("CALDOR", &selected).kind, board::OutcomeKind::Done);
  EXPECT_EQ(selected.range.first, 0xE000u);
  EXPECT_EQ(selected.range.last, 0xE1FFu);
  EXPECT_EQ(image.at(0xE010), 0x22);
}

TEST_F(ProgramDialogTest, UnsupportedModelShowsNoDialog) {
  bool shown = false;
  // The assignment also yields the return value, so a dialog shown by mistake would set the flag
  // and be accepted.
  rig.user.onProgramDialog = [&](ProgramDialogData&) { return shown = true; };
  board::ProgramSelection selected;
  for (const char* model : {"", "caldor", "CALDOR "}) {
    // Cleared for each model so that exactly one message, at index 0, belongs to the current name.
    rig.user.messages.clear();
    EXPECT_EQ(select(model, &selected).kind, board::OutcomeKind::NotSupported);
    ASSERT_EQ(rig.user.messages.size(), 1u);
    EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("Memory Programming not available for this part"));
    EXPECT_EQ(rig.user.messages[0].caption, QString());
    EXPECT_EQ(rig.user.messages[0].icon, board::Icon::Information);
  }
  EXPECT_FALSE(shown);
}

// Files that cannot be used bring the dialog back, each with its message, the
// stored choice checked again and the history's first entry in the box.
TEST_F(ProgramDialogTest, UnusableFilesOfferTheDialogAgain) {
  const QString good = file("good.s19", {{0xB600, QByteArray(4, 0x44)}});
  const QString empty = file("empty.s19", {});
  // Five hex digits put this data above 0xFFFF. BRENVIK must refuse the file, while the paged
  // board at the end of the test accepts the same one.
  const QString high = file("high.s19", {{0x1E000, QByteArray(4, 0x55)}});
  const QString damaged = dir.filePath(QStringLiteral("damaged.s19"));
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The record's count, address and data bytes add up to 0x07 + 0x11 + 0x22 + 0x33 + 0x44 =
    // 0xB1, whose complement 0x4E would be the matching checksum; 0x7F is not.
    f.write("S1070000112233447F\r\n");  // wrong checksum
  }
  const QString missing = dir.filePath(QStringLiteral("missing.s19"));
  // The order fixes the rest of the test: the message at index i belongs to the file at index i,
  // and only the last file ends the loop.
  const QStringList tries{missing, empty, high, damaged, good};
  rig.settings.writeInteger(QStringLiteral("Globals"), QStringLiteral("HC11EX"), 2);
  rig.user.onProgramDialog = [&](ProgramDialogData& d) {
    // Recorded first, so the size less one is the index of this showing and the entry keeps what
    // the dialog offered. The first four showings pick on-chip EPROM, the fifth internal EEPROM.
    seen.push_back(d);
    d.fileName = tries.value(int(seen.size()) - 1);
    d.target = seen.size() < size_t(tries.size()) ? board::kOnChipEprom : board::kInternalEeprom;
    return true;
  };
  board::ProgramSelection selected;
  ASSERT_EQ(select("BRENVIK", &selected).kind, board::OutcomeKind::Done);
  EXPECT_EQ(selected.target, board::kInternalEeprom);

  ASSERT_EQ(seen.size(), 5u);
  // BRENVIK does offer on-chip EPROM, so seeing external memory again each time shows that the
  // choice made along with an unusable file was not stored.
  for (const ProgramDialogData& d : seen) EXPECT_EQ(d.target, board::kExternalMemory);
  EXPECT_EQ(seen[0].fileName, QString());       // empty history
  EXPECT_EQ(seen[1].fileName, QString());       // a missing file is not added
  EXPECT_EQ(seen[2].fileName, empty);           // an existing one is, even if unusable
  // Newest first. The list was taken before the good file was chosen, and the missing file never
  // entered it.
  EXPECT_EQ(seen[4].history, (QStringList{damaged, high, empty}));
  const QStringList texts = rig.user.texts();
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[0], QStringLiteral("Cannot Open File\n") + missing + QStringLiteral(": no such file"));
  EXPECT_EQ(texts[1], QStringLiteral("The file holds no data to program."));
  EXPECT_EQ(texts[2], QStringLiteral("The file holds data above 0xFFFF, which this board cannot address."));
  EXPECT_TRUE(texts[3].contains(QStringLiteral("checksum error in line 1"))) << texts[3].toStdString();
  // The choice made with the good file replaces the stored 2.
  EXPECT_EQ(rig.settings.readInteger(QStringLiteral("Globals"), QStringLiteral("HC11EX"), -1), 3);
  EXPECT_EQ(board::FileHistory::load(rig.settings, board::FileHistory::programValue()).value(0), good);

  // Paged boards take 24-bit addresses.
  linktest::Rig paged;
  // A separate rig, so the settings and history built up above play no part; the image and the
  // selection are reused and get refilled by this load.
  paged.user.onProgramDialog = [&](ProgramDialogData& d) {
    d.fileName = high;
    return true;
  };
  EXPECT_EQ(board::selectProgramFile(paged.ctx, QStringLiteral("NEVARD"), image, &selected).kind,
            board::OutcomeKind::Done);
  EXPECT_EQ(selected.range.first, 0x1E000u);
}

TEST_F(ProgramDialogTest, CancelEndsAndBrowseTakesOnlyExistingFiles) {
  const QString existing = file("b.s19", {{0xE000, QByteArray(1, 0x01)}});
  std::optional<QString> fromBrowse, fromBrowseMissing, fromBrowseCancel;
  // The scripted answers to three file requests, used in this order: a file that exists, one that
  // does not, and a cancelled request.
  rig.user.files = {existing, dir.filePath(QStringLiteral("nope.s19")), std::nullopt};
  rig.user.onProgramDialog = [&](ProgramDialogData& d) {
    // The start folder is cut from the text in the box, up to and including the last slash. A bare
    // "old.s19" has no folder part, so that request starts with an empty one.
    fromBrowse = d.browse(QStringLiteral("/some/folder/old.s19"));
    fromBrowseMissing = d.browse(QStringLiteral("old.s19"));
    fromBrowseCancel = d.browse(QString());
    // Returning false is the user's Cancel. It ends the selection even though a valid file was
    // found by browsing.
    return false;
  };
  board::ProgramSelection selected;
  EXPECT_EQ(select("ELSWICK", &selected).kind, board::OutcomeKind::Cancelled);
  EXPECT_EQ(fromBrowse, QFileInfo(existing).absoluteFilePath());
  EXPECT_EQ(fromBrowseMissing, std::nullopt);
  EXPECT_EQ(fromBrowseCancel, std::nullopt);
  // Two of the results are expected to be empty, which they also were at the start; the three
  // recorded requests prove that each browse really took place.
  ASSERT_EQ(rig.user.fileRequests.size(), 3u);
  EXPECT_EQ(rig.user.fileRequests[0].caption, QStringLiteral("Select File"));
  EXPECT_EQ(rig.user.fileRequests[0].initialFolder, QStringLiteral("/some/folder/"));
  EXPECT_EQ(rig.user.fileRequests[0].filter,
            QStringLiteral("Hex files (*.hex *.s19 *.mot)|*.HEX;*.S19;*.MOT|Text files (*.txt)|*.TXT|All Files (*.*)|*.*"));
  EXPECT_EQ(rig.user.fileRequests[1].initialFolder, QString());
  EXPECT_TRUE(rig.user.messages.empty());
  // A cancelled dialog must not write even the default choice into the settings.
  EXPECT_FALSE(rig.settings.contains(QStringLiteral("Globals"), QStringLiteral("HC11EX")));
}

// --- whole runs on the virtual board -----------------------------------------

// A virtual board, the tool's surroundings on the board's pseudo-terminal and
// fixture loader images. The user presses RESET when told to.
class BoardRun {
 public:
  // The board has to start first, because the path of its pseudo-terminal is what the port opens.
  // If the start fails the constructor returns early and leaves the port closed, so each test
  // asserts `started` before it goes on. `userBaud` is the port's speed before the tool runs.
  BoardRun(const char* model, boardsim::Options o, int userBaud) : model_(QString::fromLatin1(model)) {
    o.board = model;
    board = std::make_unique<boardsim::VirtualBoard>(o);
    std::string error;
    started = board->start(&error);
    EXPECT_TRUE(started) << error;
    if (!started) return;
    EXPECT_TRUE(rig.open(QString::fromStdString(board->slavePath()), userBaud)) << rig.port.lastError().toStdString();
    // The tool loads the file into this object's image. That pointer, and the callbacks below that
    // capture `this`, tie the rig to this BoardRun, which has to stay in place while the tool
    // runs.
    rig.ctx.image = &image;
    for (const char* name : {"LDR08.DAT", "LDR09.DAT", "LDR10.DAT", "LDR11.DAT", "LDR12.DAT", "LDR13.DAT",
                             "LDR14.DAT", "ldr01.dat"})
      rig.writeImage(QString::fromLatin1(name), 24);
    // Plays the user's finger on the RESET button: when a window appears with this as its newest
    // caption, the board restarts in bootstrap mode. With no caption recorded yet, value(-1)
    // yields an empty string, so nothing is pressed. Both message windows get the hook.
    auto reset = [this](testsupport::RecordingWindow& w) {
      if (w.captions.value(w.captions.size() - 1) == QStringLiteral("Sending Bootloader Code"))
        board->pressReset(ResetMode::Bootstrap);
    };
    rig.mesForm.onShow = reset;
    rig.mesForm2.onShow = reset;
    testsupport::keepPauseAfterImage(rig, *board);
  }

  // One whole tool run: writes the chunks to a file, lets the scripted user accept the dialog with
  // that file and `target`, and returns how the tool ended. The path and target are captured by
  // value, since the callback stays installed in the rig after this function returns.
  board::Outcome program(const std::vector<Chunk>& chunks, int target = board::kExternalMemory) {
    const QString path = writeSRecords(files.filePath(QStringLiteral("prog.s19")), chunks);
    rig.user.onProgramDialog = [=, this](ProgramDialogData& d) {
      shown.push_back(d);
      d.fileName = path;
      d.target = target;
      return true;
    };
    return board::programMemory(rig.ctx, model_);
  }

  // A copy of what the board has received from the host. The download of the loader comes first in
  // it where there is one, which is why most tests compare only the end.
  QByteArray hostBytes() const {
    const std::vector<uint8_t> b = board->hostBytes();
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
  }
  // Reads the board's memory directly, without using the serial line, so it shows what was really
  // stored. Addresses may be longer than 16 bits, as in 0x3F8000.
  QByteArray peek(quint32 address, int n) const {
    QByteArray out;
    for (int i = 0; i < n; ++i) out.append(char(board->peek(address + quint32(i))));
    return out;
  }

  // Declared before the rig, so it is destroyed after it: the port goes away while the board it is
  // connected to still exists.
  std::unique_ptr<boardsim::VirtualBoard> board;
  bool started = false;
  linktest::Rig rig;
  board::MemoryImage image;
  QTemporaryDir files;
  std::vector<ProgramDialogData> shown;

 private:
  QString model_;
};

// The role has to match the target the test passes to program(): "program-ext" for external
// memory, "program-eprom" for on-chip EPROM, "program-eeprom" for internal EEPROM.
boardsim::Options hc11Loader(const char* role) {
  boardsim::Options o;
  o.loaderRole = role;
  return o;
}

// For the models that take the HC12Utilities path; the two bootloader boards run with default
// options instead.
boardsim::Options utilities() {
  boardsim::Options o;
  o.startMode = ResetMode::Bootstrap;  // utilities waiting for their wake-up byte
  return o;
}

const QString kHc11Done =
    QStringLiteral("Programing complete and verified OK\n\nIf finished programming, remove JP1 and JP2 to return to run mode.");

// Every block the file defines a byte of goes out whole; blocks it says
// nothing about are left alone. External memory is never erased, so a block
// the file sets to 0xFF must go out too, or the memory keeps its old bytes.
TEST(ProgramRun, ExternalMemoryHC11WritesEveryBlockTheFileDefines) {
  BoardRun run("CALDOR", hc11Loader("program-ext"), 19200);
  ASSERT_TRUE(run.started);
  // Only 10 of the block's 64 bytes are defined. The host must send the other 54 as 0xFF.
  const QByteArray first = bytesOf({0x01}) + QByteArray(9, char(0xFF));  // 0x01 then 0xFF: answer 0x5D
  const QByteArray code = randomBytes(1000, 7);
  const std::vector<Chunk> chunks{
      {0xE000, first},
      {0xE040, QByteArray(64, char(0xFF))},  // explicit 0xFF over memory that holds other bytes
      {0xC018, code},                        // unaligned start and end
  };
  // Two purposes: the block at 0xE040 must lose these bytes because the file sets it to 0xFF, and
  // the 128 bytes from 0xE080 must keep them because the file does not mention them.
  for (quint32 a = 0xE040; a < 0xE100; ++a) run.board->poke(a, 0x55);
  ASSERT_EQ(run.program(chunks).kind, board::OutcomeKind::Done);

  // The board holds the file; what the file does not name keeps its bytes.
  EXPECT_EQ(run.peek(0xE000, 10), first);
  EXPECT_EQ(run.peek(0xE040, 64), QByteArray(64, char(0xFF)));
  EXPECT_EQ(run.peek(0xE080, 128), QByteArray(128, 0x55));
  EXPECT_EQ(run.peek(0xC018, code.size()), code);
  // Frames: the blocks 0xC000..0xC3C0, then 0xE000 and 0xE040.
  QByteArray frames;
  // The expected contents of 0xC000 to 0xC3FF: 0x18 filler bytes, then the code. 0x18 + 1000 is
  // exactly 0x400, so the filler after the code has length zero and the page splits into 16
  // blocks.
  const QByteArray page = QByteArray(0x18, char(0xFF)) + code + QByteArray(0x400 - 0x18 - code.size(), char(0xFF));
  for (int b = 0; b < 16; ++b) frames += frame({}, quint16(0xC000 + b * 64), page.mid(b * 64, 64));
  // Blocks go out in ascending address order although the file names 0xE000 first. HC11 frames
  // have no header byte; one 0x30 precedes the whole series.
  frames += frame({}, 0xE000, first) + frame({}, 0xE040, {});
  EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0x30}) + frames)) << run.hostBytes().right(80).toHex().toStdString();

  // The caption shows the range rounded to pages: the last byte in the file is at 0xE07F, so the
  // range ends at 0xE0FF, although the last block sent is 0xE040.
  EXPECT_EQ(run.rig.mesForm.captions.last(), QStringLiteral("Programming Address Range: 00C000 - 00E0FF "));
  EXPECT_EQ(run.rig.mesForm.textsShown.last(), QStringLiteral("Programming Block:  00E040"));
  // Progress counts only blocks that are sent, 16 + 2 = 18, or 1152 bytes; the gaps in the range
  // do not count.
  EXPECT_EQ(run.rig.mesForm.lastDone, 18 * 64);
  EXPECT_EQ(run.rig.mesForm.lastTotal, 18 * 64);
  ASSERT_EQ(run.rig.user.messages.size(), 1u);
  EXPECT_EQ(run.rig.user.messages[0].text, kHc11Done);
  EXPECT_EQ(run.rig.user.messages[0].caption, QStringLiteral(" DONE"));
  // The port was opened at 19200, so the run leaves it at a different speed.
  EXPECT_EQ(run.rig.port.baudRate(), 9600);
  ASSERT_EQ(run.shown.size(), 1u);
  EXPECT_EQ(run.shown[0].target, board::kExternalMemory);  // HC11A's default 1 is not offered
}

TEST(ProgramRun, BadChecksumAtBlockNStopsThere) {
  boardsim::Options o = hc11Loader("program-ext");
  // Blocks count from 1: the third one starts at 0x8000 + 2 * 64 = 0x8080, the address the outcome
  // reports.
  o.faultBadChecksumBlock = 3;
  BoardRun run("DUNMERE", o, 9600);
  ASSERT_TRUE(run.started);
  const QByteArray code = randomBytes(5 * 64, 3);
  const board::Outcome end = run.program({{0x8000, code}});
  EXPECT_EQ(end.kind, board::OutcomeKind::VerifyFailed);
  EXPECT_EQ(end.address, 0x8080u);

  // The failing block itself is on the line, so three frames are expected. The remaining two of
  // the five must not follow.
  QByteArray frames;
  for (int b = 0; b < 3; ++b) frames += frame({}, quint16(0x8000 + b * 64), code.mid(b * 64, 64));
  EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0x30}) + frames));
  ASSERT_EQ(run.rig.user.messages.size(), 1u);
  EXPECT_EQ(run.rig.user.messages[0].text, QStringLiteral(" Bad Checksum.  Programing Failed."));
  EXPECT_EQ(run.rig.user.messages[0].caption, QStringLiteral("ERROR"));
}

TEST(ProgramRun, CancelEndsAfterTheCurrentBlockIsChecked) {
  BoardRun run("CALDOR", hc11Loader("program-ext"), 9600);
  ASSERT_TRUE(run.started);
  // Cancels from inside the run, when the text for the third block appears. That block is still
  // sent and stored; the flag takes effect before the fourth.
  run.rig.mesForm.onText = [&](testsupport::RecordingWindow&, const QString& text) {
    if (text == QStringLiteral("Programming Block:  008080")) run.rig.flags.cancelRequested = true;
  };
  const QByteArray code = randomBytes(5 * 64, 4);
  EXPECT_EQ(run.program({{0x8000, code}}).kind, board::OutcomeKind::Cancelled);

  EXPECT_EQ(run.peek(0x8000, 3 * 64), code.left(3 * 64));
  // The fourth block was not sent, so the board's memory still reads 0xFF there.
  EXPECT_EQ(run.peek(0x80C0, 64), QByteArray(64, char(0xFF)));
  EXPECT_TRUE(run.hostBytes().endsWith(frame({}, 0x8080, code.mid(128, 64))));
  EXPECT_TRUE(run.rig.user.messages.empty());
}

TEST(ProgramRun, EpromStatusDecidesWhetherToProgram) {
  struct Case {
    int status;
    QStringList messages;
    bool programmed;
  };
  const QString done = QStringLiteral(
      "Code memory programing complete and verified OK\n\nIf you are finished programming, return the Mode Switches "
      "to normal (default ALL OFF)");
  // Status 1 is the only one that stops the run. Status 2 adds a warning and carries on, and 3
  // behaves like 0.
  const Case cases[] = {
      {0, {done}, true},
      {1, {QStringLiteral(" ROMON bit is disabled.  Select Config and enable the ROMON bit.")}, false},
      {2, {QStringLiteral(" WARNING: Device is NOT Blank"), done}, true},
      {3, {done}, true},
  };
  const QByteArray code = randomBytes(64, 5);
  // Each status gets a new board, so the memory starts out as 0xFF and data left by an earlier
  // case cannot pass for a success.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    boardsim::Options o = hc11Loader("program-eprom");
    o.faultEpromStatus = c.status;
    BoardRun run("ELSWICK", o, 9600);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.program({{0xD000, code}}, board::kOnChipEprom).kind,
              c.programmed ? board::OutcomeKind::Done : board::OutcomeKind::BoardRefused);
    EXPECT_EQ(run.rig.user.texts(), c.messages);
    EXPECT_EQ(run.peek(0xD000, 64), c.programmed ? code : QByteArray(64, char(0xFF)));
    EXPECT_EQ(run.hostBytes().endsWith(frame({}, 0xD000, code)), c.programmed);
    // On refusal the host's last byte is the 0x30 that comes before the status answer; no block
    // follows it.
    if (c.status == 1) {
      EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0x30})));
    }
  }
}

TEST(ProgramRun, InternalEepromSendsAll512BytesAndChecksEach) {
  BoardRun run("CALDOR", hc11Loader("program-eeprom"), 19200);
  ASSERT_TRUE(run.started);
  const QByteArray data = randomBytes(16, 6);
  ASSERT_EQ(run.program({{0xB600, data}}, board::kInternalEeprom).kind, board::OutcomeKind::Done);

  // The file defines 16 bytes, but the whole area from 0xB600 to 0xB7FF is sent: 16 data bytes and
  // 496 bytes of 0xFF.
  const QByteArray all = data + QByteArray(512 - 16, char(0xFF));
  EXPECT_EQ(run.peek(0xB600, 512), all);
  // Unlike external memory there are no 64-byte frames with addresses: after 0x30 and four fixed
  // bytes the 512 data bytes follow in one run.
  EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0x30, 0xB6, 0x03, 0xB6, 0x02}) + all));
  EXPECT_EQ(run.rig.mesForm.captions.last(), QStringLiteral("Programming HC11 EEPROM"));
  EXPECT_EQ(run.rig.mesForm.lastDone, 512);
  EXPECT_EQ(run.rig.user.texts(),
            QStringList{QStringLiteral("HC11 EEPROM programing complete and verified OK\n\nIf you are finished "
                                       "programming, remove JP1 and JP2 to return to run mode.")});
}

TEST(ProgramRun, InternalEepromStopsAtTheFirstByteThatReadsBackWrong) {
  boardsim::Options o = hc11Loader("program-eeprom");
  o.faultEraseRefused = true;  // old contents stay: programming only clears bits
  BoardRun run("BRENVIK", o, 9600);
  ASSERT_TRUE(run.started);
  // Meets the fifth data byte. With the erase refused, 0xF0 can only clear bits in the old 0x0F,
  // which leaves 0x00. The four bytes before it go into untouched cells and verify.
  run.board->poke(0xB604, 0x0F);
  const QByteArray data = bytesOf({0x01, 0x02, 0x03, 0x04, 0xF0, 0x06});
  const board::Outcome end = run.program({{0xB600, data}}, board::kInternalEeprom);
  EXPECT_EQ(end.kind, board::OutcomeKind::VerifyFailed);
  EXPECT_EQ(end.address, 0xB604u);
  EXPECT_EQ(end.byte, 0x00);
  // Every byte is checked before the next goes out, so the wrong fifth byte is the last one sent
  // and 0x06 stays behind.
  EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0xB6, 0x02}) + data.left(5)));
  ASSERT_EQ(run.rig.user.messages.size(), 1u);
  EXPECT_EQ(run.rig.user.messages[0].text,
            QStringLiteral("Data read/verify failed.\nMake sure the EEON configuration bit is Enabled"));
  EXPECT_EQ(run.rig.user.messages[0].caption, QStringLiteral(" ERROR"));
}

TEST(ProgramRun, InternalEepromRefusesDataOutsideItsRangeBeforeAnythingIsSent) {
  // One address just below the range 0xB600 to 0xB7FF, one just above it and one far away. The
  // four bytes at 0xB600 are valid, so the single stray byte alone has to cause the refusal.
  for (quint32 address : {0xB5FFu, 0xB800u, 0xE000u}) {
    SCOPED_TRACE(address);
    BoardRun run("GARMOND", hc11Loader("program-eeprom"), 9600);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.program({{0xB600, QByteArray(4, 0x12)}, {address, QByteArray(1, 0x34)}}, board::kInternalEeprom).kind,
              board::OutcomeKind::FileProblem);
    EXPECT_EQ(run.rig.user.texts(),
              QStringList{QStringLiteral(" This file cannot be programmed into internal HC11 EEPROM.\n It contains "
                                         "data that is out of range:  B600 - B7FF")});
    // No message window and no byte on the line: the range check comes before the loader download.
    EXPECT_EQ(run.rig.mesForm.showCount, 0);
    EXPECT_TRUE(run.hostBytes().isEmpty());
  }
}

// HC12 A4 boards: the bootloader fixture goes out after the firmware's "?";
// EEPROM blocks carry 0x32, all others 0x30 with the page. No erase question,
// so a block the file sets to 0xFF goes out like any other.
TEST(ProgramRun, A4BoardFramesAndFailureText) {
  {
    BoardRun run("HALVERN", {}, 9600);
    ASSERT_TRUE(run.started);
    const QByteArray ee = randomBytes(64, 8), flash = randomBytes(64, 9), blank(64, char(0xFF));
    // Old contents under the block the file sets to 0xFF; the check at the end fails if that block
    // is skipped.
    for (quint32 a = 0x8040; a < 0x8080; ++a) run.board->poke(a, 0x55);
    ASSERT_EQ(run.program({{0x1000, ee}, {0x8000, flash}, {0x8040, blank}}).kind, board::OutcomeKind::Done);
    // The EEPROM frame has a one-byte header and no page. The other frames carry two page bytes,
    // both 0 here because the addresses fit into 16 bits.
    EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0xAA, 0x00}) + frame(bytesOf({0x32}), 0x1000, ee) +
                                         frame(bytesOf({0x30, 0x00, 0x00}), 0x8000, flash) +
                                         frame(bytesOf({0x30, 0x00, 0x00}), 0x8040, blank)));
    EXPECT_EQ(run.peek(0x1000, 64), ee);
    EXPECT_EQ(run.peek(0x8000, 64), flash);
    EXPECT_EQ(run.peek(0x8040, 64), blank);
    EXPECT_EQ(run.rig.user.texts(),
              QStringList{QStringLiteral("Programing complete and verified OK\n\nIf finished programming, remove MODA "
                                         "and U7_SELCT 10 to return to run mode and protect EEPROM")});
  }
  {
    boardsim::Options o;
    // Counted from 1 again: the block at 0x8040 fails, so the third never goes out and only the
    // first is checked in memory.
    o.faultBadChecksumBlock = 2;
    BoardRun run("ISTOWE", o, 9600);
    ASSERT_TRUE(run.started);
    const QByteArray code = randomBytes(3 * 64, 10);
    EXPECT_EQ(run.program({{0x028000, code}}).kind, board::OutcomeKind::VerifyFailed);
    // The image address splits into page and offset: 0x028000 gives page 0x0002 in the header and
    // 0x8000 as the address.
    EXPECT_TRUE(run.hostBytes().endsWith(frame(bytesOf({0x30, 0x00, 0x02}), 0x8000, code.left(64)) +
                                         frame(bytesOf({0x30, 0x00, 0x02}), 0x8040, code.mid(64, 64))));
    EXPECT_EQ(run.peek(0x028000, 64), code.left(64));
    ASSERT_EQ(run.rig.user.messages.size(), 1u);
    EXPECT_EQ(run.rig.user.messages[0].text, QStringLiteral(" Bad Checksum.\n  Verify ROM_SEL Jumper 10 is installed."));
    EXPECT_EQ(run.rig.user.messages[0].caption, QStringLiteral("ERROR"));
    EXPECT_EQ(run.rig.mesForm2.selected, 0);  // the bus width list was offered
  }
}

// NEVARD and MARNOCK: S1 code in the fixed Flash windows lands at its paged
// address and goes out with the page; NEVARD's EEPROM frames are shifted by 0x4000.
TEST(ProgramRun, PagedFramesAndEepromAddressShift) {
  {
    BoardRun run("NEVARD", utilities(), 9600);
    ASSERT_TRUE(run.started);
    const QByteArray ee = randomBytes(64, 11), code = randomBytes(128, 12);
    ASSERT_EQ(run.program({{0x0400, ee}, {0xC000, code}}).kind, board::OutcomeKind::Done);
    // 0xC000 from the file becomes 0x3F8000, so its frames carry page 0x3F and address 0x8000. The
    // EEPROM address goes out as 0x0400 + 0x4000 = 0x4400, yet the board stores the bytes at
    // 0x0400. The 0xAA directly before the first frame shows that no erase was sent in this run.
    EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0xAA}) + frame(bytesOf({0x32}), 0x4400, ee) +
                                         frame(bytesOf({0x30, 0x00, 0x3F}), 0x8000, code.left(64)) +
                                         frame(bytesOf({0x30, 0x00, 0x3F}), 0x8040, code.mid(64))));
    EXPECT_EQ(run.peek(0x0400, 64), ee);
    EXPECT_EQ(run.peek(0x3F8000, 128), code);
    const QStringList texts = run.rig.user.texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral(" - Make sure CONFIG SWITCH 1,2 are ON and MODE SWITCH 1,2 are ON\n - Press "
                                       "RESET on the board then select OK to begin..."));
    EXPECT_EQ(texts[1], QStringLiteral("Erase memory first?"));
    EXPECT_EQ(texts[2], QStringLiteral("Programing complete and verified OK\n\nIf finished programming, remove VPP_EN "
                                       "to protect the micro"));
  }
  {
    BoardRun run("MARNOCK", utilities(), 9600);
    ASSERT_TRUE(run.started);
    const QByteArray ee = randomBytes(64, 13), code = randomBytes(64, 14);
    // MARNOCK maps 0x4000 to 0x068000, hence page 0x06 and address 0x8000. Its EEPROM address
    // 0x0800 goes out unshifted.
    ASSERT_EQ(run.program({{0x0800, ee}, {0x4000, code}}).kind, board::OutcomeKind::Done);
    EXPECT_TRUE(run.hostBytes().endsWith(frame(bytesOf({0x32}), 0x0800, ee) +
                                         frame(bytesOf({0x30, 0x00, 0x06}), 0x8000, code)));
    EXPECT_EQ(run.peek(0x068000, 64), code);
    EXPECT_EQ(run.peek(0x0800, 64), ee);
  }
}

// After an erase in this run, a block of the erased Flash whose bytes are all
// 0xFF holds them already and is left out; the EEPROM is not erased, so a
// 0xFF block there still goes out and overwrites what it held.
TEST(ProgramRun, ErasedFlashSkipsItsAllFFBlocks) {
  BoardRun run("MARNOCK", utilities(), 9600);
  ASSERT_TRUE(run.started);
  const QByteArray code = randomBytes(64, 15), blank(64, char(0xFF));
  // EEPROM and Flash both start with old contents. In the EEPROM only the 0xFF frame can remove
  // the 0x55; in the two Flash blocks only the erase can turn 0x00 back into 0xFF.
  for (quint32 a = 0x0800; a < 0x0840; ++a) run.board->poke(a, 0x55);
  for (quint32 a = 0x068000; a < 0x068080; ++a) run.board->poke(a, 0x00);
  // The first answer confirms the RESET prompt, the second agrees to the erase.
  run.rig.user.answers = {board::Answer::Ok, board::Answer::Yes};
  ASSERT_EQ(run.program({{0x0800, blank}, {0x4000, code}, {0x4040, blank}}).kind, board::OutcomeKind::Done);
  // The erase command, one EEPROM frame and one Flash frame end the transfer. The file's 0xFF
  // block at 0x4040, which would go to 0x8040 on page 6, is missing on purpose.
  EXPECT_TRUE(run.hostBytes().endsWith(bytesOf({0x33, 0x00, 0x00, 0x40, 0x00}) + frame(bytesOf({0x32}), 0x0800, blank) +
                                       frame(bytesOf({0x30, 0x00, 0x06}), 0x8000, code)))
      << run.hostBytes().right(80).toHex().toStdString();
  EXPECT_EQ(run.peek(0x0800, 64), blank);
  EXPECT_EQ(run.peek(0x068000, 64), code);
  // This block was never sent, so its 0xFF bytes come from the erase alone.
  EXPECT_EQ(run.peek(0x068040, 64), blank);
}

// The erase before programming on the resident-utility boards. Flash the file
// covers is pre-set to 0x00 on the board: only a real erase lets it verify.
TEST(ProgramRun, EraseDecisions) {
  struct Case {
    const char* model;
    std::vector<Chunk> chunks;
    bool yes;
    bool refused;
    QByteArray eraseBytes;  // what goes out between the wake-up and the first frame
    QString extraMessage;   // shown after the question
    bool ok;
  };
  const QByteArray d = QByteArray(64, 0x5A);
  const QString notAvailable = QStringLiteral(
      "Erasing memory is not available for this part.\nThe file is programmed without erasing first.");
  // On KELMARSH and LORVANE the erase follows the halves the file touches: 0x1000 or 0x7FC0 gives
  // 33 10 00, while 0xC000 or 0xFFC0 gives 33 80 00, and a file with data in both gets both
  // commands. MARNOCK uses a single longer command. JARLOW has no erase: the user is told so,
  // programming goes ahead, and the old 0x00 makes it fail.
  const Case cases[] = {
      {"KELMARSH", {{0x1000, d}, {0xFFC0, d}}, true, false, bytesOf({0x33, 0x10, 0x00, 0x33, 0x80, 0x00}), {}, true},
      {"KELMARSH", {{0xC000, d}}, true, false, bytesOf({0x33, 0x80, 0x00}), {}, true},
      {"LORVANE", {{0x7FC0, d}}, true, false, bytesOf({0x33, 0x10, 0x00}), {}, true},
      {"KELMARSH", {{0xC000, d}}, false, false, {}, {}, false},  // not erased: the block fails
      {"KELMARSH", {{0xC000, d}}, true, true, bytesOf({0x33, 0x80, 0x00}), QStringLiteral("Cannot Erase Flash EEPROM."),
       false},
      {"MARNOCK", {{0x4000, d}}, true, false, bytesOf({0x33, 0x00, 0x00, 0x40, 0x00}), {}, true},
      {"JARLOW", {{0xC000, d}}, true, false, {}, notAvailable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.yes ? " yes" : " no") + (c.refused ? " refused" : ""));
    boardsim::Options o = utilities();
    o.faultEraseRefused = c.refused;
    BoardRun run(c.model, o, 9600);
    ASSERT_TRUE(run.started);
    // The image address of each chunk: MARNOCK keeps 0x4000 at page 6.
    auto imageAddress = [&](quint32 a) { return c.model == std::string("MARNOCK") ? 0x068000 + (a - 0x4000) : a; };
    // One byte per chunk is enough: without an erase, programming 0x5A over 0x00 leaves 0x00, and
    // the block's checksum no longer matches.
    for (const Chunk& ch : c.chunks) run.board->poke(imageAddress(ch.address), 0x00);
    run.rig.user.answers = {board::Answer::Ok, c.yes ? board::Answer::Yes : board::Answer::No};
    // Not erased, the first block does not verify; a refused erase stops before it.
    EXPECT_EQ(run.program(c.chunks).kind, c.ok        ? board::OutcomeKind::Done
                                          : c.refused ? board::OutcomeKind::BoardRefused
                                                      : board::OutcomeKind::VerifyFailed);

    const QByteArray host = run.hostBytes();
    const qsizetype wake = host.indexOf(char(0xAA));
    ASSERT_GE(wake, 0);
    // For the cases without an erase this compares two empty strings; the check on the next byte
    // below then proves that nothing came in between.
    EXPECT_EQ(host.mid(wake + 1, c.eraseBytes.size()), c.eraseBytes);
    const QByteArray afterErase = host.mid(wake + 1 + c.eraseBytes.size());
    if (c.refused) {
      EXPECT_TRUE(afterErase.isEmpty());
    } else {
      // None of these files has EEPROM data, so the first frame starts with 0x30. Any other byte
      // here would be an unexpected extra command.
      EXPECT_TRUE(afterErase.startsWith(char(0x30)));
    }
    const QStringList texts = run.rig.user.texts();
    // The RESET prompt and the erase question appear in each case, before anything that depends on
    // the answer.
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[1], QStringLiteral("Erase memory first?"));
    if (!c.extraMessage.isEmpty()) {
      ASSERT_GE(texts.size(), 3);
      EXPECT_EQ(texts[2], c.extraMessage);
    }
    if (c.ok) {
      for (const Chunk& ch : c.chunks) EXPECT_EQ(run.peek(imageAddress(ch.address), 64), d);
    } else if (!c.refused) {
      // Reached when the erase was declined or is not available. The refused erase has its own
      // message, checked above, and sends no frame that could fail.
      EXPECT_EQ(texts.last(), QStringLiteral(" Bad Checksum"));
    }
  }
}

}  // namespace
