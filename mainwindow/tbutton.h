#pragma once

// A push button as the program's buttons behave: besides a mouse click and
// Space, Enter (or the keypad's Enter) on the focused button clicks it. It
// never becomes a dialog's default button, so Enter in a text box still only
// starts a new line there.

#include <QPushButton>

class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr) : QPushButton(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
