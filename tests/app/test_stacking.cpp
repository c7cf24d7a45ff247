// Under a real window manager (openbox on Xvfb, scripts/with-openbox): the
// tools' message windows stay above the main window and only above it, and a
// message box comes above them with the keyboard focus. What is checked is
// what the window manager reports on the X server (stacking order, active
// window, window states), read over a connection of the test's own. The boxes
// are shown without their modal loop; the program shows the same boxes.

#include "app/GuiInteraction.h"
#include "app/MessageForms.h"
#include "board/Waiter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kDeadlineMs = 15000;  // a busy machine maps and stacks windows late

// The window manager's view, from a connection of our own.
class WmView {
 public:
  WmView() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~WmView() {
    if (c_) xcb_disconnect(c_);
  }
  bool ok() const { return c_ && !xcb_connection_has_error(c_) && root_; }

  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  std::vector<uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type) {
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom(name), type, 0, 1024), nullptr);
    std::vector<uint32_t> out;
    if (r && r->format == 32) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }

  // Managed windows, bottom to top.
  std::vector<uint32_t> stacking() { return property(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW); }
  int stackPosition(xcb_window_t w) {
    const std::vector<uint32_t> s = stacking();
    const auto it = std::find(s.begin(), s.end(), w);
    return it == s.end() ? -1 : int(it - s.begin());
  }
  bool managed(xcb_window_t w) { return stackPosition(w) >= 0; }
  xcb_window_t activeWindow() {
    const std::vector<uint32_t> v = property(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return v.empty() ? XCB_NONE : v[0];
  }
  xcb_window_t transientFor(xcb_window_t w) {
    const std::vector<uint32_t> v = property(w, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
    return v.empty() ? XCB_NONE : v[0];
  }
  bool hasState(xcb_window_t w, const char* state) {
    const std::vector<uint32_t> v = property(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::find(v.begin(), v.end(), atom(state)) != v.end();
  }

  // A top-level window of another program (this connection is not Qt's).
  xcb_window_t createOtherProgramWindow() {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 100, 100, 500, 400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const char title[] = "another program";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(c_, w);
    xcb_flush(c_);
    return w;
  }
  // As a task bar does when the user clicks the window's entry.
  void activate(xcb_window_t w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom("_NET_ACTIVE_WINDOW");
    e.data.data32[0] = 2;  // source: a pager
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
};

bool eventually(const std::function<bool()>& done) { return board::Waiter::waitUntil(done, kDeadlineMs, 20); }

// As the user clicking into a window: asked again until the window manager
// has made it the active window (a request made while it was still placing
// the window is dropped). The program's own request may be refused as focus
// stealing when its time stamp is late (a busy machine), so it is asked the
// way a task bar asks too.
bool activate(WmView& wm, QWidget& w) {
  QElapsedTimer asked;
  return eventually([&] {
    if (wm.activeWindow() == xcb_window_t(w.winId())) return true;
    if (!asked.isValid() || asked.elapsed() > 300) {
      w.raise();
      w.activateWindow();
      wm.activate(xcb_window_t(w.winId()));
      asked.start();
    }
    return false;
  });
}

xcb_window_t idOf(const QWidget& w) { return xcb_window_t(w.winId()); }

class StackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !wm.ok())
      GTEST_SKIP() << "needs an X server with a window manager (scripts/with-openbox)";
    main.setWindowTitle(QStringLiteral("Corvent"));
    main.resize(640, 420);
    main.move(60, 60);
    main.show();
    ASSERT_TRUE(eventually([&] { return wm.managed(idOf(main)); }));
    ASSERT_TRUE(activate(wm, main));
  }

  WmView wm;
  QWidget main;
  board::CancelFlags flags;
};

TEST_F(StackingTest, MessageWindowsStayAboveTheMainWindowOnly) {
  app::MesForm mes(flags, &main);
  mes.setCaption(QStringLiteral("Programming HC11 EEPROM"));
  mes.setText(QStringLiteral(" Programming addresses: 0xB600 - 0xB7FF.\n This will take about 30 seconds.."));
  mes.showWindow();
  ASSERT_TRUE(eventually([&] { return wm.managed(idOf(mes)); }));

  EXPECT_EQ(wm.transientFor(idOf(mes)), idOf(main)) << "owned by the main window";
  EXPECT_FALSE(wm.hasState(idOf(mes), "_NET_WM_STATE_ABOVE")) << "not above every program";
  EXPECT_TRUE(eventually([&] { return wm.stackPosition(idOf(mes)) > wm.stackPosition(idOf(main)); }));

  // Clicking the main window does not bury the form under it.
  EXPECT_TRUE(activate(wm, main));
  EXPECT_GT(wm.stackPosition(idOf(mes)), wm.stackPosition(idOf(main)));

  // Another program brought to the front comes above both.
  const xcb_window_t other = wm.createOtherProgramWindow();
  ASSERT_TRUE(eventually([&] { return wm.managed(other); }));
  wm.activate(other);
  EXPECT_TRUE(eventually([&] { return wm.stackPosition(other) > wm.stackPosition(idOf(mes)); }))
      << "the form stays above another program's window";
}

TEST_F(StackingTest, MessageBoxComesAboveTheToolsWindowWithTheFocus) {
  app::MesForm mes(flags, &main);
  app::StatusFrm1 status(flags, &main);
  app::GuiInteraction ui(&main);
  ui.setToolWindows({&mes, &status});

  struct Case {
    app::MessageFormBase* form;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {&mes, " DONE", "HC11 EEPROM programing complete and verified OK\n\nIf you are finished programming, remove MODA "
                      "and MODB to return to run mode."},
      {&mes, "ERROR", " Bad Checksum.  Programing Failed."},
      {&status, "Corvent", "Timeout waiting to receive echo character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    c.form->showWindow();
    ASSERT_TRUE(eventually([&] { return wm.managed(idOf(*c.form)); }));

    const std::unique_ptr<QMessageBox> box =
        ui.makeMessageBox(QString::fromLatin1(c.text), QString::fromLatin1(c.caption), board::Buttons::Ok,
                          board::Icon::None);
    box->show();
    ASSERT_TRUE(eventually([&] { return wm.managed(idOf(*box)); }));
    EXPECT_EQ(wm.transientFor(idOf(*box)), idOf(*c.form)) << "owned by the tool's window";
    EXPECT_TRUE(eventually([&] { return wm.stackPosition(idOf(*box)) > wm.stackPosition(idOf(*c.form)); }))
        << "the box comes above the tool's window";
    EXPECT_TRUE(eventually([&] {
      return wm.activeWindow() == idOf(*box) && QGuiApplication::focusWindow() == box->windowHandle();
    })) << "the box has the keyboard focus";
    EXPECT_GE(box->width(), app::MessageFormBase::widthForCaption(box->windowTitle(), QApplication::font()))
        << "room for the whole caption";
    box->hide();
    c.form->hideWindow();
  }

  // With no tool window up, the box belongs to the main window.
  const std::unique_ptr<QMessageBox> box =
      ui.makeMessageBox(QStringLiteral("Cannot Open File"), QStringLiteral("ERROR"), board::Buttons::Ok,
                        board::Icon::None);
  box->show();
  ASSERT_TRUE(eventually([&] { return wm.managed(idOf(*box)); }));
  EXPECT_EQ(wm.transientFor(idOf(*box)), idOf(main));
  box->hide();
}

TEST_F(StackingTest, FileDialogOpensOverTheDialogThatAskedInTheFolderOfItsFile) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QDir(home.path()).mkpath(QStringLiteral("src"));
  QFile file(home.filePath(QStringLiteral("src/blink.s19")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  // The dialog that asks, shown modally as the program shows it.
  QDialog asking(&main);
  asking.setWindowTitle(QStringLiteral("Upload Text File"));
  asking.resize(420, 200);
  asking.move(500, 300);
  asking.setModal(true);
  asking.show();
  ASSERT_TRUE(eventually([&] { return wm.managed(idOf(asking)); }));

  app::GuiInteraction ui(&main);
  board::FileRequest request;
  request.caption = QStringLiteral("Select File");
  request.filter = QStringLiteral("Hex files (*.hex *.s19 *.mot)|*.HEX;*.S19;*.MOT|All Files (*.*)|*.*");
  request.initialFolder = home.filePath(QStringLiteral("src/"));
  request.initialFile = QStringLiteral("blink.s19");
  const std::unique_ptr<QFileDialog> dialog = ui.makeFileDialog(request);
  EXPECT_EQ(dialog->parentWidget(), &asking);
  EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(home.filePath(QStringLiteral("src"))).absolutePath());
  dialog->show();
  ASSERT_TRUE(eventually([&] { return wm.managed(idOf(*dialog)) && dialog->isVisible(); }));
  EXPECT_EQ(wm.transientFor(idOf(*dialog)), idOf(asking));
  const QPoint centre = asking.frameGeometry().center();
  EXPECT_TRUE(eventually([&] { return (dialog->frameGeometry().center() - centre).manhattanLength() < 40; }))
      << "centred over the dialog that asked: " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y()
      << " " << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height() << " over "
      << asking.frameGeometry().x() << "," << asking.frameGeometry().y() << " " << asking.frameGeometry().width()
      << "x" << asking.frameGeometry().height();
  EXPECT_EQ(dialog->selectedFiles().value(0), QDir(home.path()).filePath(QStringLiteral("src/blink.s19")));
  const auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(tree, nullptr);
  EXPECT_GE(tree->header()->sectionSize(0), 300) << "the name column is wide enough to read";
  dialog->hide();
  asking.hide();
}

}  // namespace
