#pragma once

// The program's window: two text boxes with a label above each and a button
// below each. The left button loads the left box's lines into the element
// array, the right button writes the reordered entries into the right box.
// Layout and captions come from tform1.ui; the work itself is in elements/.

#include "mainwindow/tbutton.h"
#include "mainwindow/tmemo.h"

#include <QLabel>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QLabel* Label2;
    TMemo* Memo1;
    TMemo* Memo2;
    TButton* Button1;
    TButton* Button2;

    // Loads Memo1's lines into the element array.
    void Button1Click(QObject* Sender);
    // Fills Memo2 with the reordered entries for Memo1's current line count.
    void Button2Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FitFrameToDesignedSize();

    std::unique_ptr<Ui::TForm1> ui_;
    bool frameFitted_ = false;
};

// The program's one window, created at start-up by the application object.
extern TForm1* Form1;
