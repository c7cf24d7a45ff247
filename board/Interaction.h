#pragma once
// How the board tools, the upload and the shell reach the user. Every modal
// question goes through UserInteraction: the window program answers with real
// dialogs, the command-line tool with its flags, tests with a scripted user.
// Instructions and progress go to a MessageWindow (non-modal, stays on top).
//
// Tool dialogs: each tool declares the values its dialog fills in (a struct in
// the tool's header) and adds one virtual here that returns true for OK and
// false for Cancel. The handler logic the dialog would run (history updates,
// stored choices) lives in the tool, not in the widget.
//
// Failures, warnings and the questions a tool asks on its way (retry the
// download? erase first? which bus width?) are typed calls: their defaults
// show the message boxes of the window program, and a front end without
// boxes (the command-line tool) answers them by their meaning, never by the
// wording of a text. The same holds for the phases a tool's work goes through
// (waiting for a reset, loader sent, reading, programming, uploading), which
// the message windows learn by a typed call besides their captions and texts.

#include "board/Message.h"
#include "board/Outcome.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace comm {
class SerialPort;
}

namespace board {

struct FileRequest {
  QString caption;
  QString filter = QStringLiteral("All Files (*.*)|*.*");  // "Name|pattern|Name|pattern"
  QString initialFolder;
  QString initialFile;
  bool forSaving = false;
};

// Tool dialog value types, declared by their tools.
struct PortChoice;        // start-up port dialog
struct ConfigDialogData;  // Configure Processor
struct ReadRangeData;     // Read Range
struct ProgramDialogData; // Program Memory
struct UploadDialogData;  // Upload File
struct AssembleDialogData;// Assemble

class UserInteraction {
 public:
  virtual ~UserInteraction() = default;

  // A modal message box: caption, text, buttons, icon. Returns the button pressed.
  virtual Answer message(const QString& text, const QString& caption, Buttons buttons = Buttons::Ok,
                         Icon icon = Icon::None) = 0;

  // The application's plain message dialog: title "Corvent", one OK button, no icon.
  Answer plainMessage(const QString& text) { return message(text, QStringLiteral("Corvent")); }

  // --- typed reports and questions (defaults: the window program's boxes) ---

  // A failure the tool ends with (a read still saves what it got after a
  // time-out). Default: the failure's message in an OK box; nothing when it
  // has no text.
  virtual void reportFailure(const Outcome& failure);
  // Something the tool goes on after (EPROM not blank, no erase command).
  // Default: an OK box.
  virtual void warning(const Message& warning);
  // The loader did not answer as it should: wait for the next reset and
  // download again? Default: the refusal's message with Retry and Cancel.
  virtual bool askRetryDownload(const Outcome& refusal);
  // The resident utilities are woken once the user has set the switches,
  // reset the board and said so. Default: "HC12 Utilities" with OK and Cancel.
  virtual bool askBoardReady(const QString& instructions);
  // Erase the Flash before programming? Default: "Erase memory first?" Yes/No.
  virtual bool askEraseFirst();
  // The entry of the bus-width list (index into widths, -1 none) that is
  // selected when the list is shown; the user may change it until the
  // bootloader wakes. Default: the stored choice.
  virtual int preselectBusWidth(const QStringList& widths, int stored) {
    (void)widths;
    return stored;
  }

  // A file chooser; nothing when the user cancelled.
  virtual std::optional<QString> chooseFile(const FileRequest& request) = 0;

  // Tool dialogs (true = OK). The defaults answer Cancel so that a front end
  // without a given dialog refuses the tool cleanly.
  virtual bool portDialog(PortChoice&) { return false; }
  virtual bool configDialog(ConfigDialogData&) { return false; }
  virtual bool readRangeDialog(ReadRangeData&) { return false; }
  virtual bool programDialog(ProgramDialogData&) { return false; }
  virtual bool uploadDialog(UploadDialogData&) { return false; }
  virtual bool assembleDialog(AssembleDialogData&) { return false; }
  // The port's own settings dialog (File > Options): shows the port's current
  // settings and applies what the user chose to it. True when applied.
  virtual bool configurePort(comm::SerialPort&) { return false; }
};

// The phases of a tool's work that a message window shows.
enum class Phase {
  WaitingForReset,  // the instructions are shown; the tool waits for the board's reset
  LoaderSent,       // the reset was seen and the loader went out
  Reading,          // Read Memory's blocks; progress in bytes
  Programming,      // Program Memory's blocks or EEPROM bytes; progress in bytes
  Uploading,        // the upload's lines; progress in lines sent, total not known
};

// Reports `failure` through ui and hands it back: `return report(ui, ...)`.
inline Outcome report(UserInteraction& ui, Outcome failure) {
  ui.reportFailure(failure);
  return failure;
}

// One of the message windows (instructions and progress with a Cancel button).
// Cancel only sets the flag handed to the window; the waiting code polls it.
class MessageWindow {
 public:
  virtual ~MessageWindow() = default;
  virtual void setText(const QString& text) = 0;
  virtual void setCaption(const QString& caption) = 0;
  virtual void showWindow() = 0;  // non-modal
  virtual void hideWindow() = 0;
  virtual bool isShown() const = 0;
  // The work shown in the window entered a phase. The window program shows
  // phases through the caption and text set alongside; default: nothing.
  virtual void enterPhase(Phase phase) { (void)phase; }
  // Progress bar: total <= 0 hides it (the total is not known). done/total
  // in the phase's unit.
  virtual void setProgress(qint64 done, qint64 total) { (void)done; (void)total; }
  // The choice list of the window with a list (bus width); unused elsewhere.
  virtual void setChoices(const QStringList& items, int selected) { (void)items; (void)selected; }
  virtual int selectedChoice() const { return -1; }
};

// The memory window ("Display Buffer"): a read shows the range it read there.
// Non-modal; it stays open after the read and a later read replaces its text.
class MemoryWindow {
 public:
  virtual ~MemoryWindow() = default;
  // Empties the window, fills it with `text` (lines ending in CR LF), brings it
  // back from minimised and shows it.
  virtual void showDump(const QString& text) = 0;
};

// The cancel flags the Cancel buttons set. Plain booleans on the UI thread.
struct CancelFlags {
  bool cancelRequested = false;  // MesForm and MesForm2
  bool uploadCancel = false;     // StatusFrm1
};

}  // namespace board
