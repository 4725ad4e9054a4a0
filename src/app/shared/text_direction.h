#pragma once
// Text fields that follow the direction of their text: Persian runs from the right edge, Latin from
// the left, decided again at every edit by the text's first letter (an empty field by its
// placeholder; with nothing to go by, from the right). The widget's own layout direction, and so
// where its icons sit, stays as it is.
class QLineEdit;
class QPlainTextEdit;

void followTextDirection(QLineEdit *field);
void followTextDirection(QPlainTextEdit *field);
