// The assembler front-end with a stand-in assembler (tests/build/fake_assembler.cpp)
// copied under the real names into a program folder of the test's own.

#include "assembler/Assembler.h"

#include "ScriptedUser.h"
#include "board/FileHistory.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using assembler::AssembleEnd;
using assembler::Family;

struct Listing : assembler::ListingWindow {
  QString caption, text;
  int shown = 0;
  void showListing(const QString& c, const QString& t) override {
    caption = c;
    text = t;
    ++shown;
  }
};

struct Rig {
  QTemporaryDir home;
  comm::SerialPort port;
  testsupport::ScriptedUser user;
  testsupport::RecordingWindow mesForm, mesForm2, status;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  board::ToolContext ctx{port, user, mesForm, mesForm2, status, settings, waiter, flags, nullptr, QString()};
  Listing window;
  assembler::AssemblerSearch search;
  QString record;

  Rig() {
    search.programFolder = home.filePath(QStringLiteral("prog"));
    QDir().mkpath(search.programFolder);
    record = home.filePath(QStringLiteral("record.txt"));
    qputenv("CORVENT_FAKE_AS_RECORD", record.toLocal8Bit());
    qunsetenv("CORVENT_FAKE_AS_EXIT");
    qunsetenv("CORVENT_FAKE_AS_QUIET");
  }

  // The stand-in under `name` in `folder` (the program folder by default).
  void install(const QString& name, QString folder = QString()) {
    if (folder.isEmpty()) folder = search.programFolder;
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVENT_FAKE_ASSEMBLER), target));
  }

  QString writeSource(const QString& folder, const QString& name) {
    QDir().mkpath(home.filePath(folder));
    const QString path = QDir(home.filePath(folder)).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\tnop\n");
    return path;
  }

  // Answers the dialog with `path` and the given boxes; remembers what it showed.
  board::AssembleDialogData shown;
  void answer(const QString& path, bool cre, bool sym, bool cyc) {
    user.onAssembleDialog = [=, this](board::AssembleDialogData& d) {
      shown = d;
      d.path = path;
      d.crossReference = cre;
      d.symbolTable = sym;
      d.cycleCounting = cyc;
      return true;
    };
  }

  AssembleEnd run(const QString& model) { return assembler::assemble(ctx, model, window, search); }

  // Working folder, then the arguments; empty when the assembler did not run.
  QStringList recorded() const {
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split(u'\n');
    lines.removeLast();
    return lines;
  }
};

TEST(Assembler, FamilyArgumentsAndPathParts) {
  for (const char* m : {"HALVERN", "ISTOWE", "JARLOW", "KELMARSH", "LORVANE", "MARNOCK", "NEVARD"})
    EXPECT_EQ(assembler::familyOf(QLatin1String(m)), Family::HC12) << m;
  for (const char* m : {"DUNMERE", "BRENVIK", "", "jarlow", "JARLOW "})
    EXPECT_EQ(assembler::familyOf(QLatin1String(m)), Family::HC11) << m;

  const assembler::SourceParts demo = assembler::splitSource(QStringLiteral("/w/src/demo.old.asm"));
  EXPECT_EQ(demo.folder, QStringLiteral("/w/src"));
  EXPECT_EQ(demo.name, QStringLiteral("demo.old"));
  EXPECT_EQ(demo.extension, QStringLiteral(".asm"));
  EXPECT_EQ(demo.listingPath(), QStringLiteral("/w/src/demo.old.lst"));
  const assembler::SourceParts bare = assembler::splitSource(QStringLiteral("/w/noext"));
  EXPECT_EQ(bare.fileName(), QStringLiteral("noext"));
  EXPECT_EQ(bare.listingPath(), QStringLiteral("/w/noext.lst"));
  const assembler::SourceParts rel = assembler::splitSource(QStringLiteral("sub/../x.s"));
  EXPECT_EQ(rel.fullPath, QDir::current().absoluteFilePath(QStringLiteral("x.s")));

  struct Case {
    Family family;
    assembler::ListingOptions options;
    QStringList args;
  };
  const Case cases[] = {
      {Family::HC11, {false, false, false}, {"demo.old.asm", "-l"}},
      {Family::HC11, {true, true, true}, {"demo.old.asm", "-l", "cre", "s", "c"}},
      {Family::HC11, {false, true, false}, {"demo.old.asm", "-l", "s"}},
      {Family::HC12, {false, false, false}, {"demo.old.asm", "-Ldemo.old"}},
      {Family::HC12, {true, true, true}, {"demo.old.asm", "-Ldemo.old"}},
  };
  for (const Case& c : cases) EXPECT_EQ(assembler::assemblerArguments(c.family, demo, c.options), c.args);
}

// Every name is one argument, handed over unchanged, in the source folder;
// nothing is interpreted by a shell (which would create "pwned.asm").
TEST(Assembler, HC11RunWithAwkwardNames) {
  const QStringList names = {"blink.asm", "my file.asm", "a&b;touch pwned.asm", "it's \"q\".asm", "$HOME x`id`.s",
                             "demo.old.asm"};
  Rig rig;
  rig.install(QStringLiteral("as11"));
  const QString folder = QStringLiteral("src dir & co;$x 'q\"");
  const QString before = QDir::currentPath();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile::remove(rig.record);
    const QString path = rig.writeSource(folder, name);
    rig.answer(path, true, true, true);
    ASSERT_EQ(rig.run(QStringLiteral("DUNMERE")), AssembleEnd::Shown);
    const assembler::SourceParts parts = assembler::splitSource(path);
    EXPECT_EQ(rig.recorded(), (QStringList{parts.folder, name, "-l", "cre", "s", "c"}));
    EXPECT_EQ(rig.window.caption, parts.listingPath());
    EXPECT_EQ(rig.window.text, QStringLiteral("HC11 listing of %1\n").arg(name));
    QFile lst(parts.listingPath());
    ASSERT_TRUE(lst.open(QIODevice::ReadOnly));
    EXPECT_EQ(lst.readAll(), QStringLiteral("HC11 listing of %1\r\n").arg(name).toLocal8Bit());
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(board::FileHistory::load(rig.settings, QStringLiteral("AsmHistory")).first(), path);
  }
  EXPECT_FALSE(QFile::exists(QDir(rig.home.filePath(folder)).filePath(QStringLiteral("pwned.asm"))));
  EXPECT_TRUE(rig.user.messages.empty());
  EXPECT_EQ(rig.window.shown, int(names.size()));
}

TEST(Assembler, HC12RunKeepsOptionsButDoesNotPassThem) {
  Rig rig;
  rig.install(QStringLiteral("as12.exe"));
  const QString path = rig.writeSource(QStringLiteral("src"), QStringLiteral("blink.asm"));
  rig.answer(path, true, false, true);
  ASSERT_EQ(rig.run(QStringLiteral("JARLOW")), AssembleEnd::Shown);
  EXPECT_EQ(rig.recorded(), (QStringList{rig.home.filePath("src"), "blink.asm", "-Lblink"}));
  EXPECT_EQ(rig.window.text, QStringLiteral("HC12 listing of blink.asm\n"));
  EXPECT_EQ(rig.window.caption, rig.home.filePath("src/blink.lst"));

  // Shown checked next time; the arguments stay the same.
  rig.user.onAssembleDialog = [&](board::AssembleDialogData& d) {
    rig.shown = d;
    return true;
  };
  ASSERT_EQ(rig.run(QStringLiteral("JARLOW")), AssembleEnd::Shown);
  EXPECT_TRUE(rig.shown.crossReference);
  EXPECT_FALSE(rig.shown.symbolTable);
  EXPECT_TRUE(rig.shown.cycleCounting);
  EXPECT_EQ(rig.shown.path, path);
  EXPECT_EQ(rig.recorded(), (QStringList{rig.home.filePath("src"), "blink.asm", "-Lblink"}));
  EXPECT_EQ(rig.settings.readString("HC11EX", "asm_opt2", {}), QStringLiteral("1"));
  EXPECT_EQ(rig.settings.readString("HC11EX", "asm_opt3", {}), QStringLiteral("0"));
}

TEST(Assembler, ProgramFolderFirstThenPath) {
  Rig rig;
  const QString onPath = rig.home.filePath(QStringLiteral("bin"));
  rig.search.pathFolders = {rig.home.filePath(QStringLiteral("empty")), onPath};
  EXPECT_EQ(assembler::findAssembler(Family::HC11, rig.search), QString());
  rig.install(QStringLiteral("as11.exe"), onPath);
  EXPECT_EQ(assembler::findAssembler(Family::HC11, rig.search), QDir(onPath).filePath("as11.exe"));
  EXPECT_EQ(assembler::findAssembler(Family::HC12, rig.search), QString());
  rig.install(QStringLiteral("as11"));
  EXPECT_EQ(assembler::findAssembler(Family::HC11, rig.search), QDir(rig.search.programFolder).filePath("as11"));
  // On the path only programs count.
  QFile plain(rig.home.filePath(QStringLiteral("empty/as12")));
  QDir().mkpath(rig.home.filePath(QStringLiteral("empty")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  EXPECT_EQ(assembler::findAssembler(Family::HC12, rig.search), QString());
}

TEST(Assembler, StartFailuresAndRefusals) {
  Rig rig;
  const QString path = rig.writeSource(QStringLiteral("src"), QStringLiteral("blink.asm"));
  const QString before = QDir::currentPath();
  struct Case {
    const char* name;
    std::function<void(Rig&)> setUp;
    QString source;
    AssembleEnd end;
    QString message;  // start of it
    QString detail;   // and something it also says
  };
  const QString longName = QString(300, u'n') + QStringLiteral(".asm");
  QString longPath = rig.home.path();
  while (longPath.size() < 4200) longPath += QStringLiteral("/") + QString(200, u'd');
  const Case cases[] = {
      {"no assembler", [](Rig&) {}, path, AssembleEnd::StartFailed, "Path or file not found\n",
       "The assembler as11 (or as11.exe) was not found in the program folder " + rig.search.programFolder},
      {"not a program",
       [](Rig& r) {
         QFile f(QDir(r.search.programFolder).filePath("as11"));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("\x01\x02\x03 not a program\n");
         f.setPermissions(f.permissions() | QFile::ExeOwner);
       },
       path, AssembleEnd::StartFailed, "Exec format error"},
      {"over-long name", [](Rig& r) { r.install("as11"); }, rig.home.filePath(longName), AssembleEnd::Refused,
       "A name in the path is too long"},
      {"over-long path", [](Rig& r) { r.install("as11"); }, longPath + "/x.asm", AssembleEnd::Refused,
       "The path is too long"},
      {"empty text", [](Rig& r) { r.install("as11"); }, "  ", AssembleEnd::Refused, "No source file given."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(rig.search.programFolder).removeRecursively();
    QDir().mkpath(rig.search.programFolder);
    QFile::remove(rig.record);
    rig.user.messages.clear();
    c.setUp(rig);
    rig.answer(c.source, false, false, false);
    EXPECT_EQ(rig.run(QStringLiteral("CALDOR")), c.end);
    ASSERT_EQ(rig.user.messages.size(), 1u);
    EXPECT_TRUE(rig.user.messages[0].text.startsWith(c.message)) << rig.user.messages[0].text.toStdString();
    EXPECT_TRUE(rig.user.messages[0].text.contains(c.detail)) << rig.user.messages[0].text.toStdString();
    EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("ERROR"));
    EXPECT_EQ(rig.window.shown, 0);
    EXPECT_TRUE(rig.recorded().isEmpty());
    EXPECT_EQ(QDir::currentPath(), before);
  }
}

TEST(Assembler, DialogOutcomes) {
  Rig rig;
  rig.install(QStringLiteral("as11"));
  rig.install(QStringLiteral("as12"));
  const QString missing = rig.home.filePath(QStringLiteral("src/missing.asm"));
  QDir().mkpath(rig.home.filePath(QStringLiteral("src")));

  // Cancel: nothing stored, nothing runs.
  rig.user.onAssembleDialog = [](board::AssembleDialogData& d) {
    d.crossReference = true;
    return false;
  };
  EXPECT_EQ(rig.run(QStringLiteral("CALDOR")), AssembleEnd::Cancelled);
  EXPECT_FALSE(rig.settings.contains("HC11EX", "asm_opt2"));
  EXPECT_TRUE(rig.recorded().isEmpty());

  // No such file: history untouched, but the options are kept and the run
  // takes place; the HC11 listing exists (emptied before the start) and is
  // shown, its caption saying how the assembler ended.
  qputenv("CORVENT_FAKE_AS_EXIT", "3");
  qputenv("CORVENT_FAKE_AS_QUIET", "1");
  rig.answer(missing, false, true, false);
  EXPECT_EQ(rig.run(QStringLiteral("CALDOR")), AssembleEnd::AssemblerFailed);
  EXPECT_FALSE(rig.settings.contains("Paths", "AsmHistory"));
  EXPECT_EQ(rig.settings.readString("HC11EX", "asm_opt3", {}), QStringLiteral("1"));
  EXPECT_EQ(rig.recorded(), (QStringList{rig.home.filePath("src"), "missing.asm", "-l", "s"}));
  EXPECT_EQ(rig.window.shown, 1);
  EXPECT_EQ(rig.window.text, QString());
  EXPECT_EQ(rig.window.caption, rig.home.filePath("src/missing.lst") + " - as11 ended with exit status 3");

  // An HC12 assembler that wrote no listing: the file cannot be read.
  qunsetenv("CORVENT_FAKE_AS_EXIT");
  rig.answer(rig.home.filePath(QStringLiteral("src/other.asm")), false, false, false);
  EXPECT_EQ(rig.run(QStringLiteral("NEVARD")), AssembleEnd::ListingUnreadable);
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_TRUE(rig.user.messages[0].text.startsWith(QStringLiteral("Cannot open file"))) << rig.user.texts().join("|").toStdString();
  EXPECT_EQ(rig.window.shown, 1);
}

// A failed HC12 run never shows the listing of an earlier run as its own.
TEST(Assembler, FailedHC12RunDoesNotShowTheOldListing) {
  Rig rig;
  rig.install(QStringLiteral("as12"));
  const QString path = rig.writeSource(QStringLiteral("src"), QStringLiteral("blink.asm"));
  const QString listing = rig.home.filePath(QStringLiteral("src/blink.lst"));
  rig.answer(path, false, false, false);
  ASSERT_EQ(rig.run(QStringLiteral("JARLOW")), AssembleEnd::Shown);  // last week's listing
  ASSERT_TRUE(QFile::exists(listing));

  // Fails without writing a listing: said so, nothing shown, the old one gone.
  qputenv("CORVENT_FAKE_AS_EXIT", "2");
  qputenv("CORVENT_FAKE_AS_QUIET", "1");
  EXPECT_EQ(rig.run(QStringLiteral("JARLOW")), AssembleEnd::AssemblerFailed);
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("as12 ended with exit status 2 and wrote no listing (%1).").arg(listing));
  EXPECT_EQ(rig.window.shown, 1);
  EXPECT_FALSE(QFile::exists(listing));

  // Fails after writing one: shown, the caption naming the status.
  qunsetenv("CORVENT_FAKE_AS_QUIET");
  EXPECT_EQ(rig.run(QStringLiteral("JARLOW")), AssembleEnd::AssemblerFailed);
  EXPECT_EQ(rig.window.shown, 2);
  EXPECT_EQ(rig.window.caption, listing + " - as12 ended with exit status 2");
  EXPECT_EQ(rig.window.text, QStringLiteral("HC12 listing of blink.asm\n"));
}

// A source named like its listing would be emptied (HC11) or removed (HC12)
// by the run: refused, the file and the folder untouched, nothing run.
TEST(Assembler, SourceThatIsItsOwnListingIsRefused) {
  Rig rig;
  rig.install(QStringLiteral("as11"));
  rig.install(QStringLiteral("as12"));
  const QString path = rig.writeSource(QStringLiteral("src"), QStringLiteral("x.lst"));
  for (const char* model : {"CALDOR", "JARLOW"}) {
    SCOPED_TRACE(model);
    rig.user.messages.clear();
    rig.answer(path, false, false, false);
    EXPECT_EQ(rig.run(QLatin1String(model)), AssembleEnd::Refused);
    ASSERT_EQ(rig.user.messages.size(), 1u);
    EXPECT_TRUE(rig.user.messages[0].text.contains(QStringLiteral("also the name of the listing")))
        << rig.user.messages[0].text.toStdString();
    EXPECT_TRUE(rig.recorded().isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\tnop\n"));
    EXPECT_EQ(QDir(rig.home.filePath("src")).entryList(QDir::Files), QStringList{"x.lst"});
  }
}

}  // namespace
