#pragma once

// What the window tests do to a form the way a user would: type, paste, press
// keys and click; and how they read a text box back.

#include "elements/elements.h"
#include "mainwindow/tform1.h"
#include "testing/reordered.h"

#include <QByteArray>
#include <QString>

#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <memory>

namespace formdriver {

// A new window, shown, over an element array as the program starts with it:
// each test begins from a fresh start of the program. The caller waits for it
// to be exposed.
inline std::unique_ptr<TForm1> FreshForm() {
    elements::Elements = elements::ElementArray();
    auto form = std::make_unique<TForm1>();
    form->show();
    return form;
}

// Types text into widget as a keyboard would: '\n' is the Enter key, Latin-1
// runs go through QTest::keyClicks, and any other character (keyClicks handles
// only Latin-1) is a key event carrying it, as an input method sends it.
inline void Type(QWidget* widget, const QString& text) {
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
            ++i;
            continue;
        }
        if (c.unicode() < 0x100) {
            qsizetype end = i;
            while (end < text.size() && text.at(end) != u'\n' && text.at(end).unicode() < 0x100) {
                ++end;
            }
            QTest::keyClicks(widget, text.mid(i, end - i));
            i = end;
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        i += length;
    }
}

// Puts text on the clipboard and pastes it at the end of memo with Ctrl+V.
inline void Paste(TMemo* memo, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
}

// Drags with the mouse, as a hand does, from `start` of source's viewport to
// `end` of target's (the text there must be selected): a press, a move past
// the drag distance, which starts the drag, and a drop. The steps after the
// press run inside the drag's own event loop: beforeDrop runs just before the
// drop, and *dropping is set while it is handled. Needs a window system's drag
// and drop (the offscreen platform has none).
inline void DragText(TMemo* source, QPoint start, TMemo* target, QPoint end,
                     const std::function<void()>& beforeDrop = {}, bool* dropping = nullptr) {
    QWidget* from = source->viewport();
    QWidget* onto = target->viewport();
    const int distance = QGuiApplication::styleHints()->startDragDistance() + 5;
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    bool released = false;
    QTimer::singleShot(50, onto, [&] {
        QTest::mouseMove(onto, end + QPoint(1, 1));
        QTimer::singleShot(50, onto, [&] {
            if (beforeDrop) {
                beforeDrop();
            }
            QTest::mouseMove(onto, end);
            if (dropping != nullptr) {
                *dropping = true;
            }
            QTest::mouseRelease(onto, Qt::LeftButton, {}, end);
            if (dropping != nullptr) {
                *dropping = false;
            }
            released = true;
        });
    });
    // Starts the drag, and returns once it is over.
    QTest::mouseMove(from, start + QPoint(distance, 0));
    QTRY_VERIFY(released);
}

inline void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The box's lines as the user sees them: one per block, and no line for the
// empty block after a final line break.
inline QStringList Lines(const QPlainTextEdit* memo) {
    QStringList lines;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
        lines.append(b.text());
    }
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

using testing_support::Reordered;

// Whether the busy cursor was up while work changed memo's text.
template <typename Work> bool BusyWhileChanging(QPlainTextEdit* memo, Work&& work) {
    bool busy = false;
    const QMetaObject::Connection watch =
        QObject::connect(memo, &QPlainTextEdit::textChanged, [&busy] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            busy = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        });
    work();
    QObject::disconnect(watch);
    return busy;
}

// A file holding exactly bytes, for a test to open, drop or save over.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QStringList Numbered(int n, const QString& prefix = QStringLiteral("line ")) {
    QStringList lines;
    for (int i = 0; i < n; ++i) {
        lines.append(prefix + QString::number(i));
    }
    return lines;
}

} // namespace formdriver
