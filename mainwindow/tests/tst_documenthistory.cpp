// The documents kept as undo steps: taken back and forward in order, a new
// step dropping those forward, the oldest dropped first for the budget
// (never beyond it, never the one being added), and each document deleted
// once, by whoever holds it.

#include "mainwindow/documenthistory.h"

#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A document of `lines` lines of ten characters.
QTextDocument* Document(int lines) {
    auto* doc = new QTextDocument;
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("0123456789\n");
    }
    doc->setPlainText(text);
    return doc;
}

} // namespace

class TestDocumentHistory : public QObject {
    Q_OBJECT

private slots:
    // Undo and redo walk the steps in order; a new step drops the forward.
    void walksBackAndForward() {
        DocumentHistory history;
        QTextDocument* current = Document(1);
        std::vector<QPointer<QTextDocument>> made{current};
        // Three replacements, as the box makes them.
        for (int i = 0; i < 3; ++i) {
            QTextDocument* fresh = Document(i + 2);
            made.emplace_back(fresh);
            history.Reserve();
            history.Keep(DocumentHistory::Side::Back, current);
            current = fresh;
        }
        QCOMPARE(history.Steps(DocumentHistory::Side::Back), std::size_t{3});
        // Back twice, forward once: the documents in the order they came.
        for (const auto& [side, expected] :
             {std::pair{DocumentHistory::Side::Back, 2}, std::pair{DocumentHistory::Side::Back, 1},
              std::pair{DocumentHistory::Side::Forward, 2}}) {
            QTextDocument* next = history.Take(side);
            QCOMPARE(next, made[std::size_t(expected)].data());
            history.Reserve();
            history.Keep(side == DocumentHistory::Side::Back ? DocumentHistory::Side::Forward
                                                             : DocumentHistory::Side::Back,
                         current);
            current = next;
        }
        QCOMPARE(history.Steps(DocumentHistory::Side::Back), std::size_t{2});
        QCOMPARE(history.Steps(DocumentHistory::Side::Forward), std::size_t{1});
        // A new edit: the step forward is gone, and deleted.
        history.Drop(DocumentHistory::Side::Forward);
        QCOMPARE(history.Steps(DocumentHistory::Side::Forward), std::size_t{0});
        QVERIFY(made[3].isNull());
        QCOMPARE(history.Take(DocumentHistory::Side::Forward), nullptr);
        delete current;
    }

    // The oldest go first, until what is kept fits; the budget is the
    // current document's size or the floor, whichever is more.
    void trimsTheOldestToTheBudget_data() {
        QTest::addColumn<int>("floorLines");   // the floor, as lines' worth
        QTest::addColumn<int>("currentLines"); // the current document's
        QTest::addColumn<int>("kept");         // of four steps of 100 lines each
        QTest::newRow("all fit under the floor") << 1000 << 10 << 4;
        QTest::newRow("the floor keeps one beside the new") << 250 << 10 << 1;
        QTest::newRow("a large current document keeps more") << 10 << 320 << 2;
        QTest::newRow("nothing fits: none of the old kept") << 0 << 0 << 0;
    }
    void trimsTheOldestToTheBudget() {
        QFETCH(int, floorLines);
        QFETCH(int, currentLines);
        QFETCH(int, kept);
        const std::unique_ptr<QTextDocument> step(Document(100));
        const std::size_t perStep = DocumentHistory::BytesOf(step.get());
        const auto lines = [perStep](int n) { return perStep * std::size_t(n) / 100; };
        DocumentHistory history;
        history.SetFloor(lines(floorLines));
        std::vector<QPointer<QTextDocument>> steps;
        for (int i = 0; i < 4; ++i) {
            steps.emplace_back(Document(100));
            history.Reserve();
            history.Keep(DocumentHistory::Side::Back, steps.back());
        }
        QCOMPARE(history.Bytes(), 4 * perStep);
        // A fifth step about to be added, of 100 lines.
        history.Trim(perStep, lines(currentLines));
        QCOMPARE(history.Steps(DocumentHistory::Side::Back), std::size_t(kept));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(steps[std::size_t(i)].isNull(), i < 4 - kept);
        }
        QVERIFY(history.Bytes() + perStep <= std::max(lines(floorLines), lines(currentLines)) ||
                kept == 0);
    }

    // What the history holds when it goes, goes with it.
    void deletesWhatItHolds() {
        QPointer<QTextDocument> back = Document(1);
        QPointer<QTextDocument> forward = Document(1);
        {
            DocumentHistory history;
            history.Reserve();
            history.Keep(DocumentHistory::Side::Back, back);
            history.Keep(DocumentHistory::Side::Forward, forward);
        }
        QVERIFY(back.isNull());
        QVERIFY(forward.isNull());
    }
};

QTEST_MAIN(TestDocumentHistory)
#include "tst_documenthistory.moc"
