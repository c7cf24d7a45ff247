#pragma once
// Everything a board tool (or the upload) works with, handed in by the front
// end that starts it: the window program passes its main window's parts, the
// command-line tool its own, tests a virtual board and a scripted user.

#include <QString>

namespace comm {
class LinkPort;
}

namespace board {

class UserInteraction;
class MessageWindow;
class MemoryWindow;
class SettingsStore;
class Waiter;
class MemoryImage;
struct CancelFlags;

struct ToolContext {
  comm::LinkPort& port;  // the serial line, as the protocols see it
  UserInteraction& ui;
  MessageWindow& mesForm;    // instructions, progress, Cancel
  MessageWindow& mesForm2;   // the same with a choice list (bus width)
  MessageWindow& statusForm; // upload progress
  SettingsStore& settings;
  Waiter& waiter;
  CancelFlags& flags;
  MemoryImage* image = nullptr;  // the 16 MiB + 256 image, owned by the front end
  QString datFolder;             // folder holding the loader images (DAT beside the program)
  MemoryWindow* memoryWindow = nullptr;  // where a read shows its dump; none: not shown
};

}  // namespace board
