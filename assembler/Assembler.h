#pragma once
// Assembles a source file with the outside cross-assembler of the board's
// family and shows the listing it produced.
//
// The assemblers are found by name: as11 or as12 (as11.exe/as12.exe also do)
// in the program's own folder first, then on PATH. They run as processes with
// an argument list - never through a shell, so no character of a file name is
// interpreted - with their working folder set to the source file's folder;
// the program's own current folder never changes. Only the bare file name is
// passed: these assemblers do not take long path names.
//
// A run never shows an old listing as its own: the HC11 listing is emptied
// before the assembler starts, the HC12 one removed (that assembler writes it
// itself), and an assembler that ends with a non-zero status or crashes is
// named with its status in the output window's caption. A source file that
// is its own listing path (x.lst) is refused before anything is touched.

#include "board/Outcome.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace board {

struct ToolContext;

// What the "Assemble Code" dialog shows and returns; filled by the tool before
// the dialog is shown, stored by the tool after OK (acceptAssembleDialog).
struct AssembleDialogData {
  QStringList history;          // the combo box's list, most recent first
  QString path;                 // the combo box's text
  bool crossReference = false;  // "Output Cross Reference Table"
  bool symbolTable = false;     // "Output Symbol Table"
  bool cycleCounting = false;   // "Enable Cycle Counting"
  // Browse: given the box's text, the chosen existing file, or nothing.
  std::function<std::optional<QString>(const QString& current)> browse;
};

}  // namespace board

namespace assembler {

enum class Family { HC11, HC12 };

// The HC12 models of the board list select the HC12 assembler (exact,
// case-sensitive comparison); any other text, typed or empty, the HC11 one.
Family familyOf(const QString& boardModel);

// The source path as one run uses it.
struct SourceParts {
  QString fullPath;   // absolute, cleaned
  QString folder;     // absolute, without a trailing separator (except "/")
  QString name;       // file name without its last extension ("demo.old")
  QString extension;  // the last extension with its dot (".asm"), or empty

  QString fileName() const { return name + extension; }
  QString listingPath() const;  // folder/name.lst
};

// A relative text is taken relative to the current folder.
SourceParts splitSource(const QString& text);

// Why the platform would refuse the path (too long as a whole or in one of
// its parts); empty when it is fine.
QString pathLengthProblem(const QString& path);

struct ListingOptions {
  bool crossReference = false;
  bool symbolTable = false;
  bool cycleCounting = false;
};

// The assembler's arguments, each one item handed over unchanged.
//   HC11: file.ext -l [cre] [s] [c]     (its standard output is the listing)
//   HC12: file.ext -Lname               (it writes name.lst itself)
QStringList assemblerArguments(Family family, const SourceParts& source, const ListingOptions& options);

// Where the assemblers are looked for.
struct AssemblerSearch {
  QString programFolder;      // searched first
  QStringList pathFolders;    // then these, in order
  static AssemblerSearch current();  // the running program's folder and PATH
};

// "as11"/"as12" (or the same with ".exe") in the program folder (any file of
// that name), then on the path (executable files only). Empty when none.
QString findAssembler(Family family, const AssemblerSearch& search);

// The output window as the tool sees it.
class ListingWindow {
 public:
  virtual ~ListingWindow() = default;
  // Replaces the text, sets the caption and shows the window (non-modal).
  virtual void showListing(const QString& caption, const QString& text) = 0;
};

// Settings of the dialog.
inline QString optionsSection() { return QStringLiteral("HC11EX"); }
inline QString crossReferenceValue() { return QStringLiteral("asm_opt2"); }
inline QString symbolTableValue() { return QStringLiteral("asm_opt3"); }
inline QString cycleCountingValue() { return QStringLiteral("asm_opt4"); }

board::AssembleDialogData assembleDialogData(board::ToolContext& ctx);
// OK pressed: history (when the file exists) and the three options.
void acceptAssembleDialog(board::ToolContext& ctx, board::AssembleDialogData& data);

// Shown: the assembler ended with status 0 and its listing is shown.
// AssemblerFailed: it ended otherwise; its listing, when it left one, is
// shown under a caption that says so.
enum class AssembleEnd { Shown, AssemblerFailed, Cancelled, Refused, StartFailed, ListingUnreadable };

// One assembly with the dialog: asks, runs the assembler of the board's family
// and shows its listing. Failures are shown to the user before it returns.
AssembleEnd assemble(board::ToolContext& ctx, const QString& boardModel, ListingWindow& window,
                     const AssemblerSearch& search = AssemblerSearch::current());

// The main window's action: Done when the assembler ended well and its
// listing was shown.
board::Outcome assembleSource(board::ToolContext& ctx, const QString& boardModel, ListingWindow& window);

}  // namespace assembler
