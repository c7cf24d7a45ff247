#include "AboutBox.h"

#include "DialogParts.h"
#include "Icons.h"

#include "CorventVersion.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace app {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(298, 218);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setGeometry(8, 8, 282, 161);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(p);

  auto* icon = new QLabel(panel);
  icon->setObjectName(QStringLiteral("ProgramIcon"));
  icon->setPixmap(programIcon().pixmap(64, 64));
  icon->setGeometry(16, 16, 64, 64);

  auto* product = new QLabel(QStringLiteral("Corvent"), panel);
  product->setObjectName(QStringLiteral("ProductName"));
  QFont bold = product->font();
  bold.setPixelSize(19);
  bold.setBold(true);
  product->setFont(bold);
  product->setGeometry(96, 24, 170, 28);

  auto* version = new QLabel(QStringLiteral("Version " CORVENT_VERSION), panel);
  version->setObjectName(QStringLiteral("Version"));
  version->setGeometry(96, 60, 170, 20);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  ok->setGeometry(111, 180, 75, 25);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::present() {
  app::centerOnScreen(this);
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
}

}  // namespace app
