/*
 * Implements the dialog interface with the toolkit's static dialogs; each call blocks until the
 * user closes the dialog.
 */
#include "app/UserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

void TQtUserDialogs::ShowMessage(const std::string& text) {
  QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(),
                           QString::fromStdString(text));
}

std::optional<std::string> TQtUserDialogs::OpenFileName(const std::string& filter) {
  const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                                    QString(), QString::fromStdString(filter));
  // A cancelled dialog returns an empty path, which becomes nothing.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}
