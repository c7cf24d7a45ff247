// The model table: lookup by the board list's text and what each tool
// downloads on each model.

#include "board/Models.h"

#include <gtest/gtest.h>

using board::Family;
using board::findModel;
using board::LoaderPath;
using board::modelAt;

namespace {

// The names stand in the table's own order, so the loop counter serves as the expected index and
// ties findModel and modelAt together: both must return the same row, compared by pointer.
TEST(Models, LookupIsExactAndCaseSensitive) {
  const char* names[] = {"BRENVIK", "CALDOR", "DUNMERE",  "ELSWICK", "FARNLEY", "GARMOND", "HALVERN",
                         "ISTOWE",  "JARLOW", "KELMARSH", "LORVANE", "MARNOCK", "NEVARD"};
  ASSERT_EQ(board::models().size(), 13u);
  for (int i = 0; i < 13; ++i) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(names[i]));
    ASSERT_NE(m, nullptr) << names[i];
    EXPECT_EQ(m->index, i);
    EXPECT_EQ(modelAt(i), m);
    // The first six rows, BRENVIK to GARMOND, are the HC11 boards and the only ones with a
    // configure step; rows 6 to 12 are HC12. Inserting a row or changing the order shifts this
    // boundary.
    EXPECT_EQ(m->family, i < 6 ? Family::HC11 : Family::HC12) << names[i];
    EXPECT_EQ(m->configure.available(), i < 6) << names[i];
  }
  // Near misses must find nothing: wrong case, a blank after or before the name, the empty string
  // and a processor name. The lookup neither trims nor folds case.
  for (const char* other : {"brenvik", "BRENVIK ", " ISTOWE", "Istowe", "", "68HC11E9"})
    EXPECT_EQ(findModel(QString::fromLatin1(other)), nullptr) << other;
  // The two positions just outside the valid 0..12 give a null pointer.
  EXPECT_EQ(modelAt(-1), nullptr);
  EXPECT_EQ(modelAt(13), nullptr);
}

// Which loader image, port speed and path each tool uses per model: a wrong
// entry would download the wrong program into the target.
TEST(Models, LoaderStepsPerTool) {
  // One HC11 row of expectations. An empty image name means the model does not offer that step.
  struct Row {
    const char* model;
    const char* config;
    int configBaud;
    const char* read;
    const char* eprom;
    const char* external;
    const char* eeprom;
  };
  const Row rows[] = {
      {"BRENVIK", "LDR04.DAT", 1200, "LDR06.DAT", "LDR08.DAT", "LDR11.DAT", "LDR14.DAT"},
      {"CALDOR", "LDR04.DAT", 1200, "LDR06.DAT", "", "LDR11.DAT", "LDR14.DAT"},
      {"DUNMERE", "LDR04.DAT", 1200, "LDR06.DAT", "", "LDR11.DAT", "LDR14.DAT"},
      {"ELSWICK", "LDR02.DAT", 9600, "LDR07.DAT", "LDR08.DAT", "LDR09.DAT", "LDR12.DAT"},
      {"FARNLEY", "LDR03.DAT", 1200, "LDR05.DAT", "", "LDR10.DAT", "LDR13.DAT"},
      {"GARMOND", "LDR03.DAT", 1200, "LDR05.DAT", "", "LDR10.DAT", "LDR13.DAT"},
  };
  for (const Row& r : rows) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(r.model));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->configure.image, QString::fromLatin1(r.config)) << r.model;
    EXPECT_EQ(m->configure.baud, r.configBaud) << r.model;
    EXPECT_EQ(m->read.image, QString::fromLatin1(r.read)) << r.model;
    EXPECT_EQ(m->programEprom.image, QString::fromLatin1(r.eprom)) << r.model;
    // The first character decides: "LDR08.DAT" starts with a non-zero character, so the step must
    // be available, while "" starts with its terminator, so it must not be.
    EXPECT_EQ(m->programEprom.available(), *r.eprom != 0) << r.model;
    EXPECT_EQ(m->programExternal.image, QString::fromLatin1(r.external)) << r.model;
    EXPECT_EQ(m->programEeprom.image, QString::fromLatin1(r.eeprom)) << r.model;
    EXPECT_TRUE(m->configure.instructions.endsWith(
        QStringLiteral("- Press and release the RESET button on the board to begin...")))
        << r.model;
  }
  // One model with each flag set and one without, so a flag stuck at either value fails.
  EXPECT_TRUE(findModel(QStringLiteral("ELSWICK"))->downloadsAt9600);
  EXPECT_FALSE(findModel(QStringLiteral("BRENVIK"))->downloadsAt9600);
  EXPECT_TRUE(findModel(QStringLiteral("GARMOND"))->anyLoaderAnswer);
  EXPECT_FALSE(findModel(QStringLiteral("CALDOR"))->anyLoaderAnswer);

  // The HC12 models differ in the loader path: these two download through the bootloader, the five
  // below through the utilities.
  for (const char* name : {"HALVERN", "ISTOWE"}) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(name));
    EXPECT_EQ(m->read.path, LoaderPath::HC12Bootloader);
    EXPECT_EQ(m->programExternal.image, QStringLiteral("ldr01.dat"));
  }
  EXPECT_TRUE(findModel(QStringLiteral("ISTOWE"))->busWidthChoice);
  EXPECT_FALSE(findModel(QStringLiteral("HALVERN"))->busWidthChoice);
  for (const char* name : {"JARLOW", "KELMARSH", "LORVANE", "MARNOCK", "NEVARD"}) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(name));
    EXPECT_EQ(m->read.path, LoaderPath::HC12Utilities) << name;
    EXPECT_EQ(m->programExternal.path, LoaderPath::HC12Utilities) << name;
    EXPECT_TRUE(m->read.instructions.endsWith(QStringLiteral("select OK to begin..."))) << name;
  }
}

}  // namespace
