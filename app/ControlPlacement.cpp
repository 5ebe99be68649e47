/*
 * Sets the text of controls that have a caption and leaves every other widget unchanged.
 */
#include "app/ControlPlacement.h"

#include <QAbstractButton>
#include <QLabel>

void SetCaption(QWidget* control, const QString& text) {
  // A null control fails both casts and is skipped.
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  }
}
