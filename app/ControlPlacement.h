#pragma once
// Placing the windows' controls: each one named as the window calls it, at its corner in
// the client area, at a given size or at the toolkit's default size for its text.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

template <class Control>
Control* Place(QWidget* parent, const char* name, QRect geometry) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

template <class Control>
Control* PlaceDefault(QWidget* parent, const char* name, QPoint position) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->move(position);
  control->adjustSize();
  return control;
}

// The caption of a button, check box or label; other controls have none.
void SetCaption(QWidget* control, const QString& text);
